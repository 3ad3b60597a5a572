// The atomic save, as the model's callers have always included it: it lives in platform/SaveFile.h
// (and the writing of a whole byte string in platform/Files.h).
#pragma once

#include "platform/Files.h"
#include "platform/SaveFile.h"

namespace vantrel {

using platform::SaveBodyWriter;
using platform::SaveFileAtomically;
using platform::SetNamedTemporaryForTesting;
using platform::WriteAll;

}  // namespace vantrel
