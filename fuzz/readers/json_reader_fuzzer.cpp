// SPDX-License-Identifier: Apache-2.0
// Fuzzes the json reader.
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vardelo::fuzz::checkReader(vardelo::ink::Format::Json, data, size);
  return 0;
}
