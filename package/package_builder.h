#pragma once

#include <string>
#include <string_view>

namespace orvo {

// Turns plain package text (one package line per text line, LF or CR LF) into
// the stored form: each line scrambled, then a filler character and CR LF.
// Every line of the result ends with its line end.
std::string ScramblePackageText(std::string_view plain);

// The inverse: the descrambled lines, each followed by LF.
std::string DescramblePackageText(std::string_view stored);

}  // namespace orvo
