// One setting of the machine that a study plays: base odds 1/odds and the raising factor.
#pragma once

namespace study {

struct Setting {
  int odds = 0;
  int factor = 0;

  friend bool operator==(const Setting&, const Setting&) = default;
};

}  // namespace study
