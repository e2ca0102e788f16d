#include "runlog/run_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "base/printable_text.h"
#include "runlog/system_files.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPasswordKey = "PWD=";
constexpr std::string_view kHidden = "****";
constexpr std::size_t kShortestSecret = 4;

bool EndsPassword(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '"';
}

struct Moment {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::seconds> time;
};

Moment Split(std::chrono::system_clock::time_point when) {
  const auto day = std::chrono::floor<std::chrono::days>(when);
  return {std::chrono::year_month_day(day),
          std::chrono::hh_mm_ss(std::chrono::floor<std::chrono::seconds>(when - day))};
}

}  // namespace

std::string RedactSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  // Whole secrets first: a command is then hidden entirely, not only its value.
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestSecret) continue;
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + kHidden.size())) {
      out.replace(at, secret.size(), kHidden);
    }
  }
  for (std::size_t at = out.find(kPasswordKey); at != std::string::npos;
       at = out.find(kPasswordKey, at + kPasswordKey.size())) {
    const std::size_t value = at + kPasswordKey.size();
    std::size_t end = value;
    while (end < out.size() && !EndsPassword(out[end])) ++end;
    if (end > value) out.replace(value, end - value, kHidden);
  }
  return out;
}

std::string FileStamp(std::chrono::system_clock::time_point when) {
  const Moment c = Split(when);
  return Format("%04d%02u%02u-%02d%02d%02d", static_cast<int>(c.date.year()),
                static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()),
                static_cast<int>(c.time.hours().count()),
                static_cast<int>(c.time.minutes().count()),
                static_cast<int>(c.time.seconds().count()));
}

std::string TextStamp(std::chrono::system_clock::time_point when) {
  const Moment c = Split(when);
  return Format("%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(c.date.year()),
                static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()),
                static_cast<int>(c.time.hours().count()),
                static_cast<int>(c.time.minutes().count()),
                static_cast<int>(c.time.seconds().count()));
}

RunLog::RunLog(std::FILE* file, fs::path path, std::string stem)
    : file_(file), path_(std::move(path)), stem_(std::move(stem)) {}

RunLog::~RunLog() {
  if (file_) std::fclose(file_);
}

std::unique_ptr<RunLog> RunLog::CreateIn(const fs::path& folder, std::string_view program,
                                         std::chrono::system_clock::time_point now,
                                         std::string& error) {
  std::error_code ec;
  if (folder.empty()) {
    error = "no folder for the log";
    return nullptr;
  }
  fs::create_directories(folder, ec);
  const std::string base = std::string(program) + "-" + FileStamp(now);
  // Two runs in one second get numbered names; the name holds nothing the
  // package could choose.
  for (int n = 1; n < 100; ++n) {
    const std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
    const fs::path path =
        folder / (stem + "-" + std::string(OutcomeName(Outcome::kRunning)) + ".log");
    bool taken = false;
    for (Outcome o : kAllOutcomes) {
      taken = taken || fs::exists(folder / (stem + "-" + std::string(OutcomeName(o)) + ".log"), ec);
    }
    if (taken) continue;
    std::string why;
    std::FILE* file = OpenLogFile(path, LogOpen::kNew, why);
    if (!file) continue;
    return std::unique_ptr<RunLog>(new RunLog(file, path, stem));
  }
  error = "cannot create a log file in " + folder.string();
  return nullptr;
}

std::unique_ptr<RunLog> RunLog::CreateAt(const fs::path& file, std::string& error) {
  std::string why;
  std::FILE* handle = OpenLogFile(file, LogOpen::kTruncate, why);
  if (!handle) {
    error = "cannot write the log file " + EscapeControls(file.string()) + ": " + why;
    return nullptr;
  }
  return std::unique_ptr<RunLog>(new RunLog(handle, file, ""));
}

void RunLog::AddSecret(std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (secret.empty()) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
  // Longer secrets first, so that a secret inside another is hidden whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void RunLog::set_write_error_report(std::function<void(const std::string&)> report) {
  std::lock_guard lock(mutex_);
  report_ = std::move(report);
}

void RunLog::ReportWriteError(const std::string& why) {
  if (write_error_reported_ || !report_) return;
  write_error_reported_ = true;
  report_("cannot write the log file " + EscapeControls(path_.string()) + ": " + why);
}

void RunLog::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!file_) return;
  // Text from a package or a unit may hold control characters: the file
  // gets them escaped, so viewing it cannot drive a terminal.
  std::string clean = EscapeControls(RedactSecrets(text, secrets_));
  std::erase(clean, '\r');
  errno = 0;
  const bool written =
      std::fwrite(clean.data(), 1, clean.size(), file_) == clean.size() && std::fflush(file_) == 0;
  if (!written) {
    ReportWriteError(errno != 0 ? std::strerror(errno) : "write failed");
    std::clearerr(file_);
  }
}

void RunLog::SetOutcome(Outcome outcome) {
  std::lock_guard lock(mutex_);
  if (stem_.empty() || !file_) return;
  const fs::path renamed =
      path_.parent_path() / (stem_ + "-" + std::string(OutcomeName(outcome)) + ".log");
  if (renamed == path_) return;
  // Closed around the rename: an open file cannot be renamed everywhere.
  std::fclose(file_);
  std::error_code ec;
  fs::rename(path_, renamed, ec);
  if (!ec) path_ = renamed;
  std::string why;
  file_ = OpenLogFile(path_, LogOpen::kAppend, why);
  if (!file_) ReportWriteError(why);
}

fs::path RunLog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

fs::path RunLog::folder() const {
  std::lock_guard lock(mutex_);
  return path_.parent_path();
}

}  // namespace orvo
