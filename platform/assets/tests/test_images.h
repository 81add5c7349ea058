// Small PNG and JPEG images made in memory for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace assets::testing {

// A width x height PNG whose pixel (x, y) is (x * 10, y * 10, 7, 255).
std::vector<std::uint8_t> MakePng(int width, int height);
std::vector<std::uint8_t> MakeJpeg(int width, int height);

}  // namespace assets::testing
