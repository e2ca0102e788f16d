#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace orvo {

// Replaces every secret in `text`, and the value of every "PWD=" in it,
// by "****". Secrets shorter than four characters are left to the "PWD="
// rule: replacing them everywhere would garble the log.
std::string RedactSecrets(std::string_view text, const std::vector<std::string>& secrets);

// "20261215-113748" (UTC): the time part of a log's file name.
std::string FileStamp(std::chrono::system_clock::time_point when);
// "2026-12-15 11:37:48 UTC": a time inside the log.
std::string TextStamp(std::chrono::system_clock::time_point when);

// The log file of one run of a program. Every write goes straight to the
// file (flushed), so a run that is killed leaves what it wrote. Nothing that
// is registered as a secret ever reaches the file. Safe to read path() from
// another thread.
class RunLog {
 public:
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // A new file in `folder` (made when missing), named by the program, the
  // time and the outcome: "orvo-update-20261215-113748-running.log"; each
  // final outcome renames it. Null with `error` set when it cannot be made.
  static std::unique_ptr<RunLog> CreateIn(const std::filesystem::path& folder,
                                          std::string_view program,
                                          std::chrono::system_clock::time_point now,
                                          std::string& error);
  // Exactly `file`, emptied first; never renamed.
  static std::unique_ptr<RunLog> CreateAt(const std::filesystem::path& file, std::string& error);

  void AddSecret(std::string_view secret);
  // Writes `text` with CR LF as LF and control characters escaped ("\x1b").
  // A failed write does not end the run; the first one is reported.
  void Write(std::string_view text);
  // Receives "cannot write the log file PATH: reason" once, at the first
  // write that fails (a full disk, a closed reader).
  void set_write_error_report(std::function<void(const std::string&)> report);
  // Renames a file made by CreateIn to end in the outcome's name.
  void SetOutcome(Outcome outcome);

  std::filesystem::path path() const;
  std::filesystem::path folder() const;

 private:
  RunLog(std::FILE* file, std::filesystem::path path, std::string stem);
  void ReportWriteError(const std::string& why);

  mutable std::mutex mutex_;
  std::FILE* file_;
  std::filesystem::path path_;
  std::string stem_;  // empty: a file named by the user
  std::vector<std::string> secrets_;
  std::function<void(const std::string&)> report_;
  bool write_error_reported_ = false;
};

}  // namespace orvo
