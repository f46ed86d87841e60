// A file's data and holes from the extents a file system lists (Windows'
// allocated ranges): each answer as lseek's SEEK_DATA and SEEK_HOLE give
// it, and a list cut short asked again from where it stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/extents.h"

namespace {

using klimp::Extent;

TEST(Extents, DataAndHolesAsSeeksFindThem) {
  constexpr std::int64_t size = 100, big = INT64_MAX;
  const std::vector<Extent> none, whole = {{0, 100}}, two = {{10, 20}, {50, 10}}, joined = {{0, 10}, {10, 10}},
                                 past_end = {{90, 4096}}, huge = {{10, big}};
  const struct {
    const std::vector<Extent>& extents;
    bool complete;
    std::int64_t offset;
    bool data;
    std::int64_t answer, resume;  // resume where the answer is -1
  } cases[] = {
      {none, true, 0, true, 100, 0},     {none, true, 0, false, 0, 0},       {whole, true, 0, true, 0, 0},
      {whole, true, 0, false, 100, 0},   {whole, true, 50, true, 50, 0},     {whole, true, 50, false, 100, 0},
      {two, true, 0, true, 10, 0},       {two, true, 0, false, 0, 0},        {two, true, 15, true, 15, 0},
      {two, true, 15, false, 30, 0},     {two, true, 30, true, 50, 0},       {two, true, 30, false, 30, 0},
      {two, true, 55, false, 60, 0},     {two, true, 60, true, 100, 0},      {two, true, 60, false, 60, 0},
      {joined, true, 0, false, 20, 0},   {joined, false, 0, false, -1, 20},  {joined, false, 5, true, 5, 0},
      {joined, false, 25, true, -1, 25}, {past_end, true, 95, false, 100, 0}, {past_end, true, 50, true, 90, 0},
      {huge, true, 20, false, 100, 0},   {huge, true, 0, true, 10, 0},       {two, true, 100, false, 100, 0},
      {two, true, 150, true, 150, 0},
  };
  for (const auto& c : cases) {
    std::int64_t resume = 0;
    EXPECT_EQ(klimp::data_or_hole(c.extents.data(), c.extents.size(), c.complete, c.offset, size, c.data, resume),
              c.answer)
        << c.offset << (c.data ? " data" : " hole") << (c.complete ? "" : " cut short");
    if (c.answer < 0) {
      EXPECT_EQ(resume, c.resume) << c.offset;
    }
  }
}

}  // namespace
