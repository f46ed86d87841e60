// Every kernel's slots called directly, against the reference formatter:
// the hex-and-text lines with the address fields of every length and base
// that a view makes, and with the default fields at every count of digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/edition.h"
#include "kernel/fields.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/view.h"
#include "reference.h"
#include "source/source_format.h"
#include "text/encoding.h"

using klimp::edition::is16;

namespace {

namespace kernel = klimp::kernel;

class Kernels : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    k_ = kernel::find(GetParam());
    ASSERT_NE(k_, nullptr);
    if (!k_->supported()) GTEST_SKIP() << "this processor cannot run the " << GetParam() << " kernel";
  }
  const kernel::Kernel* k_ = nullptr;
};

std::vector<std::string> names() {
  std::vector<std::string> v;
  for (const auto& k : kernel::kernels()) v.emplace_back(k.name);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Each, Kernels, testing::ValuesIn(names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// Bytes with many lead bytes, control bytes and bytes from 0x7f up.
std::string bytes_of(std::size_t n, std::mt19937& rng) {
  std::string d(n, '\0');
  for (auto& c : d) {
    const unsigned r = rng() % 4;
    c = char(r == 0 ? 0x81 + rng() % 31 : r == 1 ? rng() % 0x20 : rng());
  }
  return d;
}

// What a slot makes of count lines of width w at out, led by the fields a.
using Slot = std::function<char*(char* out, const std::uint8_t* data, std::size_t count, int w,
                                  const kernel::Addresses& a)>;

std::string run(const Slot& slot, const std::string& data, std::size_t count, int w, const kernel::Addresses& a) {
  std::vector<char> out(count * (40 + 30 * std::size_t(w)) + 64);
  char* const end = slot(out.data(), reinterpret_cast<const std::uint8_t*>(data.data()), count, w, a);
  return std::string(out.data(), std::size_t(end - out.data()));
}

struct Dress {
  const char* name;
  bool sjis;
  reference::Text text;
  bool color;
};

// The slot of each dress, from the kernel's table.
Slot slot_of(const kernel::Kernel& k, const Dress& d) {
  if (d.color) {
    return [&k, d](char* o, const std::uint8_t* p, std::size_t n, int w, const kernel::Addresses& a) {
      return k.color(o, p, n, w, a, d.sjis, d.text == reference::Text::ascii);
    };
  }
  if (d.text == reference::Text::ascii) return k.ascii;
  if (d.text == reference::Text::utf8) {
    return [&k](char* o, const std::uint8_t* p, std::size_t n, int w, const kernel::Addresses& a) {
      return k.utf8(o, p, n, w, a, klimp::text::encoding(klimp::Encoding::sjis));
    };
  }
  return [&k, d](char* o, const std::uint8_t* p, std::size_t n, int w, const kernel::Addresses& a) {
    return k.hex(o, p, n, w, a, d.sjis);
  };
}

std::vector<Dress> dresses() {
  using T = reference::Text;
  std::vector<Dress> v = {{"raw", true, T::raw, false},     {"plain", false, T::raw, false},
                          {"ascii", false, T::ascii, false}, {"color", true, T::raw, true},
                          {"color ascii", false, T::ascii, true}};
  // The reference's UTF-8 column needs the platform's converter and locale.
  const auto* pair = reinterpret_cast<const std::uint8_t*>("\x82\xa0");
  if (reference::cp932(pair, 2) != 0 && reference::columns(0x3042) == 2) v.push_back({"utf8", true, T::utf8, false});
  return v;
}

std::vector<int> widths() { return is16 ? std::vector<int>{1, 2, 3, 7, 15, 16, 17, 31, 32, 48} : std::vector<int>{16}; }

// The fields a view makes (decimal, octal, none, longer ones), each line's
// its own text, of every length up to field_room: the lines carry them as
// they are, the rest of each line as with eight hex digits.
TEST_P(Kernels, ViewsFieldsOfEveryLength) {
  std::mt19937 rng(38);
  for (const Dress& dress : dresses()) {
    const Slot slot = slot_of(*k_, dress);
    for (int w : widths()) {
      const std::size_t count = 2 + 700 / std::size_t(w);
      const std::string data = bytes_of(count * std::size_t(w), rng);
      const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
      for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(9), std::size_t(12),
                                 std::size_t(21), kernel::field_room}) {
        std::string fields(count * kernel::field_room, '#');
        std::string want;
        for (std::size_t l = 0; l < count; ++l) {
          std::string field = std::to_string(rng() % 100000000000ull) + ":   ";
          field.resize(length, '0' + char(l % 10));
          fields.replace(l * kernel::field_room, length, field);
          const std::string line =
              reference::styled_line(p + l * std::size_t(w), w, w, dress.sjis, dress.text, dress.color, 0);
          want += field + line.substr(9);
        }
        const std::string got = run(slot, data, count, w, kernel::Addresses{0, fields.data(), length});
        ASSERT_TRUE(got == want) << dress.name << " w=" << w << " field of " << length << ": first difference at "
                                 << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
      }
    }
  }
}

// The fields in each base, with every count of digits: lowercase hex by
// the kernels, the others counted up line by line before the call; in calls
// whose lines have fields of one length (and in lowercase hex, share their
// address bits from 32 up), where the low digits carry into the ones above.
TEST_P(Kernels, CountedFieldsInEveryBase) {
  using klimp::AddressBase;
  std::mt19937 rng(4);
  for (const Dress& dress : dresses()) {
    const Slot slot = slot_of(*k_, dress);
    for (int w : is16 ? std::vector<int>{1, 2, 7, 16, 17, 48} : std::vector<int>{16}) {
      const std::size_t count = 2 + 300 / std::size_t(w);
      const std::string data = bytes_of(count * std::size_t(w), rng);
      const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
      for (const AddressBase base : {AddressBase::hex, AddressBase::decimal, AddressBase::octal, AddressBase::none}) {
        for (const bool upper : {false, true}) {
          kernel::Layout l;
          l.address = base;
          l.upper = upper;
          const unsigned b = base == AddressBase::hex ? 16 : base == AddressBase::decimal ? 10 : base == AddressBase::octal ? 8 : 0;
          // The lowest address of each count of digits, one below a carry
          // into the digits above the low eight, and the last lines before
          // the count grows.
          std::vector<std::uint64_t> starts;
          for (std::uint64_t low = 0; low < (1ull << 44); low = kernel::longer_field_from(low, l)) {
            starts.push_back(low);
            const std::uint64_t eight = b == 0 ? 1 : std::uint64_t(b) * b * b * b * b * b * b * b;
            starts.push_back(low + eight - (low % eight) - 3 * std::uint64_t(w) / 2);
            const std::uint64_t next = kernel::longer_field_from(low, l);
            if (next <= low || b == 0) break;
            starts.push_back(next - count * std::uint64_t(w));
          }
          for (const std::uint64_t from : starts) {
            const bool plain = b == 16 && !upper;
            const std::uint64_t next = plain ? (from | 0xffffffffull) + 1 : kernel::longer_field_from(from, l);
            const std::size_t n = next > from ? std::min<std::size_t>(count, (next - from + w - 1) / w) : count;
            std::string want;
            for (std::size_t k = 0; k < n; ++k) {
              char field[kernel::field_room + 8];
              const std::uint64_t at = from + k * std::uint64_t(w);
              want += std::string(field, std::size_t(kernel::scalar::view_address(field, at, l) - field)) +
                      reference::styled_line(p + k * std::size_t(w), w, w, dress.sjis, dress.text, dress.color, 0)
                          .substr(9);
            }
            // Lowercase hex the kernels make themselves; the others are made
            // into their text first.
            kernel::Addresses a{from, nullptr, 0, b, upper};
            std::vector<char> text(n * kernel::field_room);
            if (!plain) a = kernel::Addresses{from, text.data(), kernel::fill_fields(text.data(), n, a, w)};
            const std::string got = run(slot, data, n, w, a);
            ASSERT_TRUE(got == want) << dress.name << " w=" << w << " base " << b << " upper " << upper << " from "
                                     << std::hex << from << ": first difference at " << std::dec
                                     << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                                            got.begin();
          }
        }
      }
    }
  }
}

// The lines of numbers of every row (the C list and each listing), every
// width, from the rows' own limits on a line, in one call and one line at
// a time; the rows' short lines too.
TEST_P(Kernels, ListingsOfEveryRowAndWidth) {
  std::mt19937 rng(12);
  std::vector<int> ws = {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 48, 61, 62, 63, 64, 65, 100, 257, 1000};
  for (const klimp::SourceRow& row : klimp::source_rows()) {
    const kernel::Listing form = klimp::listing_of(row);
    for (int w : ws) {
      const std::size_t count = 2 + 3000 / std::size_t(w);
      const std::string data = bytes_of(count * std::size_t(w), rng);
      const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
      std::string want;
      for (std::size_t l = 0; l < count; ++l) {
        want += reference::listing_line(p + l * std::size_t(w), w, std::string(row.head), int(row.number),
                                        row.comma_after_last, form.most);
      }
      const Slot slot = [&](char* o, const std::uint8_t* d, std::size_t n, int width, const kernel::Addresses&) {
        return k_->listing(o, d, n, width, form);
      };
      const std::string got = run(slot, data, count, w, {});
      ASSERT_TRUE(got == want) << row.name << " w=" << w << ": first difference at "
                               << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
      // Each line by a call of its own, from its own bytes alone: no load
      // reads past them.
      for (std::size_t l = 0; l < 3; ++l) {
        const std::string one(data, l * std::size_t(w), std::size_t(w));
        const std::string line = reference::listing_line(reinterpret_cast<const std::uint8_t*>(one.data()), w,
                                                         std::string(row.head), int(row.number), row.comma_after_last,
                                                         form.most);
        ASSERT_EQ(run(slot, one, 1, w, {}), line) << row.name << " w=" << w << " line " << l;
      }
    }
    for (int n = 1; n <= 70; ++n) {
      const std::string data = bytes_of(std::size_t(n), rng);
      const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
      std::vector<char> out(16 + 7 * std::size_t(n));
      const std::string got(out.data(), std::size_t(klimp::source_line(out.data(), row, p, n) - out.data()));
      ASSERT_EQ(got, reference::listing_line(p, n, std::string(row.head), int(row.number), row.comma_after_last,
                                             form.most))
          << row.name << " a short line of " << n;
    }
  }
}

}  // namespace
