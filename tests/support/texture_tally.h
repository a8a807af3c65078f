#pragma once
// A row's texture tally with only its counts and paths, for tests about
// what is named and found rather than how.

#include "analysis/findings.h"

namespace vellmark::testing {

// The tally without the namings, the material places and the files' facts.
inline TextureTally PathsOf(TextureTally tally) {
  tally.missingNamings.clear();
  tally.places.clear();
  tally.placesNotListed = 0;
  for (FoundTexture& f : tally.foundFiles) f = FoundTexture{f.path, f.length};
  return tally;
}

}  // namespace vellmark::testing
