#pragma once
// How many processors this process may run on.

namespace vellmark {

// The processors the system lets this process run on (on Linux its
// affinity, which a container or `taskset` narrows), at least 1.
unsigned UsableCores();

}  // namespace vellmark
