#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "package/bounded_file.h"
#include "package/package_header.h"

namespace orvo {

// One finding of the package check, at a 1-based line of the stored file.
// A refusal stops the update before anything is sent to the unit; a warning
// names something the update tolerates.
struct PackageProblem {
  std::size_t line = 0;
  std::string message;
  bool refuses = true;
};

struct PackageCheckResult {
  // The header as the update reads it.
  PackageHeader header;
  std::size_t lines = 0;
  std::vector<PackageProblem> problems;
  // No finding at all.
  bool clean() const { return problems.empty(); }
  // No refusal: the update may go on.
  bool accepted() const;
  // The first refusal in line order; nullptr when accepted.
  const PackageProblem* first_refusal() const;
};

// How the check sees a file beside the package (the display or Ethernet
// image named by the Processor field).
using FileLookup = std::function<FileFacts(std::string_view name)>;

// Looks up names in `dir` on the file system.
FileLookup LookBeside(std::filesystem::path dir);

// Reads a whole package in its stored (scrambled) form as every reader of
// its path will read it later and lists what they would refuse, misread or
// silently drop: line rules, the ten header lines parsed strictly, record
// syntax and checksums, record types, the end record, the write blocks of the
// serial bootloaders, the range against the device's program memory and its
// bootloader area, the NVM command count and lines, and the image file of the
// display and Ethernet paths.
PackageCheckResult CheckPackage(std::string_view stored, const FileLookup& files);

// The package at `path` read within the size bound and checked with the
// image files beside it: what "Start" and "orvo-pack check" both run.
struct PackageFileCheck {
  FileReadStatus read = FileReadStatus::kMissing;
  std::string stored;  // the bytes read, when read is kOk
  PackageCheckResult result;
};
PackageFileCheck CheckPackageFile(const std::filesystem::path& path);

}  // namespace orvo
