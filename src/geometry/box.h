/* SPDX-License-Identifier: Apache-2.0 */
// The box record every stage works on: groups, scan boxes, blocks and the
// running character box.
#pragma once

#include <cstdint>

namespace vardelo::detail {

// Bound beyond every coordinate of the data model: the empty box and the
// initial nearest-neighbour distance.
inline constexpr int kCoordinateBound = 2037;

// A list of absorbed group indices. Starts with room for 30 and grows for
// ink beyond the data model.
inline constexpr std::uint32_t kInitialMemberCapacity = 30;

struct zBOX {
  std::uint16_t left;
  std::uint16_t right;
  std::uint16_t top;
  std::uint16_t bottom;
  // Index of the first point of the ink the box stands for; 32 bits so that
  // lines longer than 65535 points keep exact indices.
  std::uint32_t start;
  std::int32_t active;
  std::uint32_t* members;
  std::uint32_t memberCount;
  std::uint32_t memberCapacity;

  // Leaves `start` undefined: every stage assigns it before reading it.
  zBOX() { reset(); }

  void reset() {
    left = kCoordinateBound;
    right = 0;
    top = kCoordinateBound;
    bottom = 0;
    active = 1;
    members = nullptr;
    memberCount = 0;
    memberCapacity = 0;
  }

  // The record's assignment: edges and start only, so member lists are never
  // shared between records.
  zBOX& copyFrom(const zBOX& source) {
    left = source.left;
    right = source.right;
    top = source.top;
    bottom = source.bottom;
    start = source.start;
    return *this;
  }

  void unionWith(const zBOX& other) {
    if (!(left < other.left)) left = other.left;
    if (!(right > other.right)) right = other.right;
    if (!(top < other.top)) top = other.top;
    if (!(bottom > other.bottom)) bottom = other.bottom;
  }

  // Differences of edges are taken after zero extension to signed 32 bits.
  [[nodiscard]] std::int32_t width() const { return std::int32_t{right} - std::int32_t{left}; }
  [[nodiscard]] std::int32_t height() const { return std::int32_t{bottom} - std::int32_t{top}; }

  zBOX(const zBOX&) = delete;
  zBOX& operator=(const zBOX&) = delete;
};

}  // namespace vardelo::detail
