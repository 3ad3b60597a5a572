// vantrel-run --verify as the library does it: the start scenario run on a session, the search
// from where it leaves the model with its progress shown, the traces written and the JSON
// object printed. The program itself only reads its options and the scenario's text.
#pragma once

#include <atomic>
#include <ostream>
#include <string_view>

#include "session/Verify.h"

namespace vantrel::session {

// The JSON object goes to out, messages (and the progress, when `progress`) to err. The
// search ends early, with what it has, once `interrupted` is set. Returns the exit status: 0
// when every invariant and the serve property held over what was searched; 1 when one failed,
// the search could not go on, or a trace or the output could not be written; 2 for a bad
// scenario, or options the start does not allow. A scenario that fails as it runs gives its
// own status, and nothing is searched.
int RunVerify(const VerifyOptions& options, std::string_view scenario, std::ostream& out,
              std::ostream& err, bool progress, const std::atomic<bool>* interrupted);

}  // namespace vantrel::session
