// SPDX-License-Identifier: Apache-2.0
// The options calls: parameters set and read by number, named, bounded and
// counted, all from the one table of parameters.h.
#include "options.h"

#include <cstring>
#include <new>

using namespace vardelo::line_detail;

namespace {

// A parameter's number is its row's index in kParameters; a number outside 0 .. kParameterCount -
// 1 gives null, which the callers below test before use.
const Parameter* parameterOf(int number) {
  return number >= 0 && number < kParameterCount ? &kParameters[number] : nullptr;
}

}  // namespace

// Starts from kFittedWeights through the member's initializer. Returns null when memory runs out,
// so no bad_alloc crosses the C boundary; the caller releases the result with
// VardeloLineOptionsFree.
extern "C" VARDELO_LINE_API VardeloLineOptions* VardeloLineOptionsCreate(void) {
  return new (std::nothrow) VardeloLineOptions;
}

extern "C" VARDELO_LINE_API void VardeloLineOptionsFree(VardeloLineOptions* options) { delete options; }

extern "C" VARDELO_LINE_API int VardeloLineOptionsSet(VardeloLineOptions* options, int parameter,
                                                      double value) {
  const Parameter* p = parameterOf(parameter);
  // The null tests must come before admits, which dereferences p. A refused value leaves the old
  // one in place: percentile takes 1.0 but not 1.5, and maxWidth refuses 0.0 because its lowest is
  // excluded.
  if (options == nullptr || p == nullptr || !admits(*p, value)) return VARDELO_LINE_INVALID;
  options->weights.*p->field = value;
  return 0;
}

extern "C" VARDELO_LINE_API int VardeloLineOptionsGet(const VardeloLineOptions* options, int parameter,
                                                      double* value) {
  const Parameter* p = parameterOf(parameter);
  if (options == nullptr || p == nullptr || value == nullptr) return VARDELO_LINE_INVALID;
  *value = options->weights.*p->field;
  return 0;
}

extern "C" VARDELO_LINE_API int VardeloLineParameterCount(void) { return kParameterCount; }

// The string is a literal of the table: it lives as long as the library is loaded and must not be
// freed.
extern "C" VARDELO_LINE_API const char* VardeloLineParameterName(int parameter) {
  const Parameter* p = parameterOf(parameter);
  return p != nullptr ? p->name : nullptr;
}

// The match is exact, case included: "sizeFit" gives 1, "sizefit" VARDELO_LINE_INVALID.
extern "C" VARDELO_LINE_API int VardeloLineParameterNumber(const char* name) {
  if (name == nullptr) return VARDELO_LINE_INVALID;
  for (int k = 0; k < kParameterCount; ++k) {
    if (std::strcmp(kParameters[k].name, name) == 0) return k;
  }
  return VARDELO_LINE_INVALID;
}

// The default reported is the fitted value, whatever any options object holds.
extern "C" VARDELO_LINE_API int VardeloLineParameterBounds(int parameter, VardeloLineBounds* bounds) {
  const Parameter* p = parameterOf(parameter);
  if (p == nullptr || bounds == nullptr) return VARDELO_LINE_INVALID;
  *bounds = VardeloLineBounds{p->lowest, p->highest, kFittedWeights.*p->field, p->lowestExcluded ? 1 : 0,
                              p->whole ? 1 : 0};
  return 0;
}
