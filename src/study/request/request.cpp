/*
 * Expands a request into its ordered studies: explicit pairs replace the grid, in which factors
 * vary fastest.
 */
#include "study/request/request.h"

namespace study {

std::vector<Setting> settingsOf(const Request& request) {
  if (!request.pairs.empty()) return request.pairs;
  std::vector<Setting> settings;
  for (int odds : request.odds)
    for (int factor : request.factors) settings.push_back({odds, factor});
  return settings;
}

}  // namespace study
