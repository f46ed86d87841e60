#include "source/declaration.h"

#include <cstdio>

#include "source/source_format.h"

namespace klimp {
namespace {

void put(Sink& out, std::string_view s) { out.put(s.data(), s.size()); }

// How a string literal stands in the compilers' views.
enum class Shape {
  one,  // short enough for every compiler: one literal
  mid,  // one literal but for C compilers other than GCC, Clang and Microsoft's, which get rows
  big,  // longer, or of a count not known: one literal for GCC, Clang and C++, but Visual C++
        // before 2022, which is told why it cannot; rows for the other C compilers
};

Shape shape(const Declaration& d) {
  if (d.size_known && d.size <= string_row) return Shape::one;
  if (d.size_known && d.size <= string_counted) return Shape::mid;
  return Shape::big;
}

// The views that take one literal, and those that take rows.
std::string_view one_view(Shape s) {
  return s == Shape::mid ? "defined(__GNUC__) || defined(_MSC_VER) || defined(__cplusplus)"
                         : "defined(__GNUC__) || (defined(__cplusplus) && (!defined(_MSC_VER) || _MSC_VER >= 1930))";
}
std::string_view rows_view(Shape s) {
  return s == Shape::mid ? "!defined(__GNUC__) && !defined(_MSC_VER) && !defined(__cplusplus)"
                         : "!defined(__GNUC__) && !defined(__cplusplus)";
}
// Declared and defined apart, the name is of one kind in both languages of
// a compiler, since a program may define it in one and use it in the other:
// the array where that compiler's C takes one literal, elsewhere a pointer
// to the bytes, which its C++ holds in a literal of its own.
std::string_view array_view(Shape s) {
  return s == Shape::mid ? "defined(__GNUC__) || defined(_MSC_VER)" : "defined(__GNUC__)";
}
std::string_view pointer_view(Shape s) {
  return s == Shape::mid ? "!defined(__GNUC__) && !defined(_MSC_VER)" : "!defined(__GNUC__)";
}

// C++17, also where Microsoft's compilers say 1997 by __cplusplus (without
// /Zc:__cplusplus) and the standard by _MSVC_LANG.
constexpr std::string_view cxx17 =
    "#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))\n";
constexpr std::string_view cxx = "#ifdef __cplusplus\n";

// Where a definition stands: both languages' storage for one thing in a
// header that many units include (an inline variable where C++17 has them,
// else one of the unit's own), the unit's own alone, or the program's one,
// of C's linkage in both languages.
enum class Storage { unit, internal, external };

void storage_prefix(Sink& out, Storage s) {
  if (s == Storage::external) put(out, "#ifdef __cplusplus\nextern \"C\"\n#endif\n");
}

// The one definition's own declaration before it, "extern const TYPE NAME<after>;"
// (of C's linkage in C++), for the compilers that want every definition of
// the program's declared first (Clang's -Wmissing-variable-declarations).
void prior_declaration(Sink& out, std::string_view type, std::string_view name, std::string_view after) {
  put(out, "#ifdef __cplusplus\nextern \"C\"\n#else\nextern\n#endif\nconst ");
  put(out, type);
  put(out, name);
  put(out, after);
  put(out, ";\n");
}

// GCC's and Clang's warning of a literal longer than the standard asks
// every compiler to take, set aside around one (clang-cl has no __GNUC__).
constexpr std::string_view long_literal_begin =
    "#if defined(__GNUC__) || defined(__clang__)\n#pragma GCC diagnostic push\n"
    "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n";
constexpr std::string_view long_literal_end =
    "#if defined(__GNUC__) || defined(__clang__)\n#pragma GCC diagnostic pop\n#endif\n";
// Microsoft's C warns of each row that its literal fills without a NUL
// (C4295, in /W4), which C allows and the rows are made to do.
constexpr std::string_view rows_begin = "#ifdef _MSC_VER\n#pragma warning(push)\n#pragma warning(disable: 4295)\n#endif\n";
constexpr std::string_view rows_end = "#ifdef _MSC_VER\n#pragma warning(pop)\n#endif\n";
// The longest literal that C90 asks every compiler to take, its NUL not
// counted: GCC and Clang warn past it in C89 under -Wpedantic.
constexpr std::size_t c90_literal = 509;

// "<storage> const unsigned char NAME<array><opening>", in every branch the
// storage and the alignment ask for: C++11's and C11's own words, else
// GNU's attribute or Microsoft's __declspec.
void declarator(Sink& out, const Declaration& d, Storage storage, std::string_view array, std::string_view opening) {
  const std::string_view word = storage == Storage::external ? "" : "static ";
  auto line = [&](std::string_view before, std::string_view store, std::string_view attribute) {
    put(out, before);
    put(out, store);
    put(out, "const unsigned char ");
    put(out, d.name);
    put(out, array);
    put(out, attribute);
    put(out, opening);
  };
  if (storage == Storage::external) prior_declaration(out, "unsigned char ", d.name, array);
  storage_prefix(out, storage);
  if (d.align == 0) {
    if (storage != Storage::unit) return line("", word, "");
    put(out, cxx17);
    line("", "inline ", "");
    put(out, "#else\n");
    line("", "static ", "");
    put(out, "#endif\n");
    return;
  }
  char text[4][48];
  const auto say = [&](int k, const char* format) {
    return std::string_view(text[k], std::size_t(std::snprintf(text[k], sizeof text[k], format, d.align)));
  };
  const std::string_view alignas_ = say(0, "alignas(%u) "), c11 = say(1, "_Alignas(%u) "),
                         gnu = say(2, " __attribute__((aligned(%u)))"), msvc = say(3, "__declspec(align(%u)) ");
  if (storage == Storage::unit) {
    put(out, cxx17);
    line(alignas_, "inline ", "");
    put(out, "#elif ");
  } else {
    put(out, "#if ");
  }
  put(out, "defined(__cplusplus) && __cplusplus >= 201103L\n");
  line(alignas_, word, "");
  put(out, "#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n");
  line(c11, word, "");
  put(out, "#elif defined(__GNUC__)\n");
  line("", word, gnu);
  put(out, "#elif defined(_MSC_VER)\n");
  line(msvc, word, "");
  put(out, "#else\n");
  line("", word, "");
  put(out, "#endif\n");
}

Storage storage_of(const Declaration& d) {
  return d.linkage == Linkage::definition ? Storage::external : Storage::unit;
}

// "[N]", or "[]" for a count not known; a string's rows: "_rows[K][4095]".
struct Bounds {
  char text[64];
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};
Bounds bounds(bool known, std::uint64_t n) {
  Bounds b;
  b.size = std::size_t(known ? std::snprintf(b.text, sizeof b.text, "[%llu]", static_cast<unsigned long long>(n))
                             : std::snprintf(b.text, sizeof b.text, "[]"));
  return b;
}
// The array of a string's bytes and its NUL.
Bounds string_bounds(const Declaration& d) { return bounds(d.size_known, d.size + 1); }
// Its rows, the last of them one NUL at least.
Bounds row_bounds(const Declaration& d) {
  Bounds b;
  b.size = std::size_t(
      d.size_known ? std::snprintf(b.text, sizeof b.text, "_rows[%llu][%zu]",
                                   static_cast<unsigned long long>(d.size / string_row + 1), string_row)
                   : std::snprintf(b.text, sizeof b.text, "_rows[][%zu]", string_row));
  return b;
}

// The comment: the source and the range, without anything that would end
// the comment or make a trigraph or a line splice.
void comment(Sink& out, const Declaration& d, bool count_shown, std::uint64_t count) {
  put(out, "/* ");
  for (char c : d.source) {
    const bool plain = c >= 0x20 && c < 0x7f && c != '*' && c != '?' && c != '\\';
    out.put(plain ? &c : "_", 1);
  }
  put(out, ", ");
  if (count_shown) {
    put_decimal(out, count);
    put(out, count == 1 ? " byte " : " bytes ");
  }
  put(out, "from 0x");
  char hex[24];
  const int n = std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(d.start));
  out.put(hex, std::size_t(n));
  put(out, " */\n");
}

std::string_view length_type(std::uint64_t count) {
  // A type that old code keeps compiling with.
  return count > 0xffffffffu ? "unsigned long long " : "unsigned int ";
}

void length_definition(Sink& out, const Declaration& d, std::uint64_t count) {
  auto line = [&](std::string_view store) {
    put(out, store);
    put(out, "const ");
    put(out, length_type(count));
    put(out, d.name);
    put(out, "_len = ");
    put_decimal(out, count);
    put(out, ";\n");
  };
  if (d.linkage == Linkage::definition) {
    prior_declaration(out, length_type(count), d.name, "_len");
    storage_prefix(out, Storage::external);
    return line("");
  }
  put(out, cxx17);
  line("inline ");
  put(out, "#else\n");
  line("static ");
  put(out, "#endif\n");
}

// The string form after its bytes: one literal closed, or rows and a
// pointer to their first byte.
void string_close(Sink& out, const Declaration& d) {
  const Shape s = shape(d);
  if (s == Shape::one) {
    put(out, ";\n");
    if (d.size > c90_literal) put(out, long_literal_end);
    return;
  }
  const bool apart = d.linkage == Linkage::definition;
  put(out, "#if ");
  put(out, apart ? array_view(s) : one_view(s));
  put(out, "\n;\n");
  put(out, long_literal_end);
  if (apart) {
    put(out, "#elif defined(__cplusplus)\n;\n");
    put(out, long_literal_end);
    for (const std::string_view end : {std::string_view(";\n"), std::string_view(" = ")}) {
      put(out, "extern \"C\" const unsigned char *const ");
      put(out, d.name);
      put(out, end);
    }
    put(out, d.name);
    put(out, "_bytes;\n");
  }
  put(out, "#else\n};\n");
  put(out, rows_end);
  if (apart) {
    put(out, "extern const unsigned char *const ");
    put(out, d.name);
    put(out, ";\n");
  }
  put(out, d.linkage == Linkage::definition ? "" : "static ");
  put(out, "const unsigned char *const ");
  put(out, d.name);
  put(out, " = (const unsigned char *)");
  put(out, d.name);
  put(out, "_rows;\n#endif\n");
}

// --embed: the test of the compiler, C's #embed in C23 (in Clang, in any C
// with its own extension's warning set aside), of the file by its name
// from the first byte's offset on, where the compiler finds it with all of
// its bytes; its result, NAME_embedded. C++ is left to the string: Clang
// 19 refuses #embed into unsigned char there, taking the first byte for a
// negative char.
void embed_offset(Sink& out, const Declaration& d, std::string_view vendor) {
  if (d.start == 0) return;
  put(out, " ");
  put(out, vendor);
  put(out, "::offset(");
  put_decimal(out, d.start);
  put(out, ")");
}

void embed_parameters(Sink& out, const Declaration& d, std::string_view vendor, std::uint64_t count) {
  put(out, "\"");
  put(out, d.include);
  put(out, "\"");
  embed_offset(out, d, vendor);
  put(out, " limit(");
  put_decimal(out, count);
  put(out, ")");
}

void embed_test(Sink& out, const Declaration& d) {
  put(out,
      "#if defined(__GNUC__) && !defined(__cplusplus) && defined(__has_embed) && "
      "(defined(__clang__) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L))\n");
  const auto test = [&](std::string_view directive, std::string_view vendor) {
    put(out, directive);
    put(out, "__has_embed(\"");
    put(out, d.include);
    put(out, "\"");
    embed_offset(out, d, vendor);
    put(out, ") == __STDC_EMBED_FOUND__\n#define ");
    put(out, d.name);
    put(out, "_embedded 1\n");
  };
  if (d.start == 0) {
    test("#if ", "");
  } else {
    put(out, "#if defined(__clang__)\n");
    test("#if ", "clang");
    put(out, "#endif\n");
    test("#elif ", "gnu");
  }
  put(out, "#endif\n#endif\n#if !defined(");
  put(out, d.name);
  put(out, "_embedded)\n");
}

void embed_declaration(Sink& out, const Declaration& d, std::uint64_t count) {
  put(out, "#else\n#if defined(__clang__)\n#pragma clang diagnostic push\n"
           "#pragma clang diagnostic ignored \"-Wc23-extensions\"\n"
           "#pragma clang diagnostic ignored \"-Wsign-conversion\"\n#endif\n");
  Declaration known = d;
  known.size_known = true;
  known.size = count;
  declarator(out, known, storage_of(d), string_bounds(known).view(), " = {\n");
  const auto directive = [&](std::string_view vendor) {
    put(out, "#embed ");
    embed_parameters(out, d, vendor, count);
    put(out, " suffix(,)\n");
  };
  if (d.start == 0) {
    directive("");
  } else {
    put(out, "#if defined(__clang__)\n");
    directive("clang");
    put(out, "#else\n");
    directive("gnu");
    put(out, "#endif\n");
  }
  put(out, "0};\n#if defined(__clang__)\n#pragma clang diagnostic pop\n#endif\n#endif\n#undef ");
  put(out, d.name);
  put(out, "_embedded\n");
}

}  // namespace

void declaration_head(Sink& out, const Declaration& d) {
  comment(out, d, d.size_known, d.size);
  const Storage storage = storage_of(d);
  if (d.data == Data::list) {
    return declarator(out, d, storage, bounds(d.size_known, d.size).view(), " = {\n");
  }
  if (d.data == Data::embed) embed_test(out, d);
  const Shape s = shape(d);
  if (s == Shape::one) {
    if (d.size > c90_literal) put(out, long_literal_begin);
    return declarator(out, d, storage, string_bounds(d).view(), " =\n");
  }
  const bool apart = d.linkage == Linkage::definition;
  put(out, "#if ");
  put(out, apart ? array_view(s) : one_view(s));
  put(out, "\n");
  put(out, long_literal_begin);
  declarator(out, d, storage, string_bounds(d).view(), " =\n");
  if (apart) {
    put(out, s == Shape::mid ? "#elif defined(__cplusplus)\n"
                             : "#elif defined(__cplusplus) && (!defined(_MSC_VER) || _MSC_VER >= 1930)\n");
    put(out, long_literal_begin);
    Bounds bytes = string_bounds(d);
    char array[80];
    const int n = std::snprintf(array, sizeof array, "_bytes%.*s", int(bytes.size), bytes.text);
    declarator(out, d, Storage::internal, std::string_view(array, std::size_t(n)), " =\n");
  }
  if (s == Shape::big) {
    put(out, "#elif defined(__cplusplus)\n#error \"");
    put(out, d.name);
    put(out, ": Visual C++ before 2022 takes no string literal of more than 65,535 bytes: write it as a list, "
             "without --string\"\n");
  }
  put(out, "#else\n");
  put(out, rows_begin);
  declarator(out, d, Storage::internal, row_bounds(d).view(), " = {\n");
  put(out, "#endif\n");
}

std::string_view string_rows(const Declaration& d) {
  const Shape s = shape(d);
  return s == Shape::one ? std::string_view() : rows_view(s);
}

void declaration_end(Sink& out, const Declaration& d, std::uint64_t count) {
  if (count == 0) {
    // An array of one NUL, in every form.
    comment(out, d, true, 0);
    declarator(out, d, storage_of(d), "[1]", " = \"\";\n");
  } else if (d.data == Data::list) {
    put(out, "};\n");
  } else {
    string_close(out, d);
    if (d.data == Data::embed) embed_declaration(out, d, count);
  }
  length_definition(out, d, count);
}

void header_declarations(Sink& out, const Declaration& d, std::uint64_t count) {
  comment(out, d, true, count);
  put(out, cxx);
  put(out, "extern \"C\" {\n#endif\n");
  Declaration known = d;
  known.size_known = true;
  known.size = count;
  const auto array = [&](const Bounds& b) {
    put(out, "extern const unsigned char ");
    put(out, d.name);
    put(out, b.view());
    put(out, ";\n");
  };
  if (count == 0) {
    array(bounds(true, 1));
  } else if (d.data == Data::list) {
    array(bounds(true, count));
  } else if (shape(known) == Shape::one) {
    array(string_bounds(known));
  } else {
    put(out, "#if ");
    put(out, pointer_view(shape(known)));
    put(out, "\nextern const unsigned char *const ");
    put(out, d.name);
    put(out, ";\n#else\n");
    array(string_bounds(known));
    put(out, "#endif\n");
  }
  put(out, "extern const ");
  put(out, length_type(count));
  put(out, d.name);
  put(out, "_len;\n");
  put(out, cxx);
  put(out, "}\n#endif\n");
}

}  // namespace klimp
