// Which generator plays a study's runs: the machine's own, or an ideal one (engine/ideal_source.h)
// to set beside it, so that a user can tell what is the machine's generator and what is chance.
#pragma once

namespace study {

enum class Generator { Machine, Ideal };

// "machine" or "ideal", as --generator takes it.
inline const char* generatorName(Generator generator) { return generator == Generator::Ideal ? "ideal" : "machine"; }

}  // namespace study
