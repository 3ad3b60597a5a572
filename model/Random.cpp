/*
 * Supplies a seed that changes from one second to the next.
 */
#include "model/Random.h"

#include <ctime>

namespace vantrel {

std::uint32_t TimeSeed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace vantrel
