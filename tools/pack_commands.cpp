/*
 * Carries out the orvo-pack commands: dump descrambles a package, check lists its problems, build
 * makes one and paths prints the table of update paths. RunPack parses the arguments first, and
 * the command functions rely on the combinations ParseOptions lets through instead of testing them
 * again. Build takes its plain text from one file or has it composed from a header and a HEX or
 * command file, then scrambles it, writes it and checks the result. Helpers that fail print their
 * own diagnostics where they can name the file, and the commands turn the outcome into an exit
 * status.
 */
#include "tools/pack_commands.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "base/format.h"
#include "base/printable_text.h"
#include "package/bounded_file.h"
#include "package/package_builder.h"
#include "package/package_check.h"
#include "package/package_file.h"
#include "package/path_table.h"
#include "tools/pack_messages.h"
#include "tools/package_body.h"

namespace orvo::pack {

namespace {

// An empty string means that the option was not given, so every later test for presence is a test
// for empty.
struct Options {
  std::string command;
  std::string output;
  std::string header;
  std::string hex;
  std::string nvm;
  std::vector<std::string> files;
  bool explain = false;
  bool help = false;
};

// Each text returned takes the path as its only value, so the caller can format whichever one it
// gets.
std::string_view ReadFailure(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kNotRegular:
      return text::kNotRegular;
    case FileReadStatus::kTooLarge:
      return text::kTooLarge;
    default:
      return text::kCannotRead;
  }
}

// Every input is a regular file within the size bound.
std::optional<std::string> ReadFile(const std::string& path) {
  BoundedRead read = ReadBoundedFile(path);
  if (read.status != FileReadStatus::kOk) return std::nullopt;
  return std::move(read.bytes);
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closed before the state is tested, because buffered bytes may be written only now and a
  // failure then shows in the stream. The file was truncated on opening, so a failed write does
  // not bring back the old content.
  out.close();
  return static_cast<bool>(out);
}

// Parses the arguments; returns a usage error text or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the following argument and moves the loop index past it. That argument is accepted as
    // it stands, even with a leading dash: "-o --hex" names an output file "--hex".
    auto value = [&](std::string& target) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return "option " + arg + " needs a value";
      if (!target.empty()) return "option " + arg + " given twice";
      target = args[++i];
      return std::nullopt;
    };
    std::optional<std::string> problem;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "-o" || arg == "--output") {
      problem = value(options.output);
    } else if (arg == "--header") {
      problem = value(options.header);
    } else if (arg == "--hex") {
      problem = value(options.hex);
    } else if (arg == "--nvm") {
      problem = value(options.nvm);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this branch and goes on as a command or file name.
      problem = "unknown option " + arg;
    } else if (options.command.empty()) {
      options.command = arg;
    } else {
      options.files.push_back(arg);
    }
    if (problem) return problem;
  }
  // Help needs no command and skips the checks below, but an unknown option or a missing value has
  // already returned from the loop, even beside --help.
  if (options.help) return std::nullopt;
  if (options.command.empty()) return std::string("no command given");
  const bool build = options.command == "build";
  if (options.command != "dump" && options.command != "check" && options.command != "paths" &&
      !build) {
    return "unknown command " + options.command;
  }
  if (!build && (!options.output.empty() || !options.header.empty() || !options.hex.empty() ||
                 !options.nvm.empty())) {
    return options.command + " takes no -o, --header, --hex or --nvm";
  }
  // Tested before the commands are told apart, so it covers check, paths and build alike.
  if (options.explain && options.command != "dump") return std::string("--explain is for dump");
  if (options.command == "paths") {
    if (!options.files.empty()) return std::string("paths takes no FILE");
    return std::nullopt;
  }
  if (!build) {
    if (options.files.size() != 1) return options.command + " takes exactly one FILE";
    return std::nullopt;
  }
  // Only build gets this far. Once the checks below pass, there is either one PLAIN file and no
  // header, or no file, a header and exactly one of hex and nvm; Build and ComposePlain depend on
  // this.
  if (options.output.empty()) return std::string("build needs -o OUT");
  if (!options.hex.empty() && !options.nvm.empty()) {
    return std::string("build takes --hex or --nvm, not both");
  }
  if (options.hex.empty() && options.nvm.empty()) {
    if (!options.header.empty()) return std::string("--header goes with --hex or --nvm");
    if (options.files.size() != 1) return std::string("build takes exactly one PLAIN file");
  } else {
    if (options.header.empty()) return std::string("--hex and --nvm need --header HEADER");
    if (!options.files.empty()) return std::string("build with --hex or --nvm takes no PLAIN file");
  }
  return std::nullopt;
}

// The pattern must take the file, a size_t line and the message in that order, as kError and
// kWarning do.
void PrintFindings(std::ostream& err, const std::string& file, const std::vector<Finding>& list,
                   std::string_view pattern) {
  for (const Finding& f : list) {
    if (f.line == 0) {
      err << Format(text::kWarningNoLine, file.c_str(), f.message.c_str());
    } else {
      err << Format(pattern, file.c_str(), f.line, f.message.c_str());
    }
  }
}

// Written to the error stream, so that the dump on standard output stays in the form build takes.
// The text fields are escaped because control characters in them would otherwise act on the
// terminal.
void Explain(const PackageHeader& h, std::size_t lines, std::ostream& err) {
  err << "# header of the package as the update reads it\n";
  err << Format("# line 1  m_nOffset        0x%X  lowest address to program\n", h.m_nOffset);
  err << Format("# line 2  m_nEndAddress    0x%X  highest address to program\n", h.m_nEndAddress);
  err << Format("# line 3  m_nDeviceId      %u  processor id the bootloader reports\n",
                static_cast<unsigned>(h.m_nDeviceId));
  err << Format("# line 4  m_szProcessor    \"%s\"  processor name, or image file name\n",
                EscapeControls(h.m_szProcessor.str()).c_str());
  err << Format("# line 5  m_szRebootCmd    \"%s\"  reboot into the bootloader\n",
                EscapeControls(h.m_szRebootCmd.str()).c_str());
  err << Format("# line 6  m_szConnectCmd   \"%s\"  open the conversation\n",
                EscapeControls(h.m_szConnectCmd.str()).c_str());
  err << Format("# line 7  m_szErrorReply   \"%s\"  the unit's refusal\n",
                EscapeControls(h.m_szErrorReply.str()).c_str());
  err << Format("# line 8  m_szEnableCmd    \"%s\"  enable the update\n",
                EscapeControls(h.m_szEnableCmd.str()).c_str());
  err << Format("# line 9  m_nCommandEndCode 0x%X  (m_nEndCodeLen %u)\n", h.m_nCommandEndCode,
                static_cast<unsigned>(h.m_nEndCodeLen));
  err << Format("# line 10 m_nProtocol      %u\n", static_cast<unsigned>(h.m_nProtocol));
  // The block sizes are printed only when the header marks them as set.
  if (h.m_bBlockSizesSet) {
    err << Format("# derived m_nWriteBlock %u, m_nEraseBlock %u\n", h.m_nWriteBlock,
                  h.m_nEraseBlock);
  }
  // The count is unsigned, so a package shorter than its header must not be subtracted from: 14
  // lines give a body of 4, 7 lines give 0.
  err << Format("# body: %zu lines\n", lines > 10 ? lines - 10 : 0);
}

int Dump(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string& path = options.files[0];
  auto stored = ReadFile(path);
  if (!stored) {
    err << Format(text::kCannotRead, path.c_str());
    return kExitUsage;
  }
  // Printed before any check, so a package that check would refuse can still be looked at.
  out << DescramblePackageText(*stored);
  if (options.explain) {
    // Run for the parsed header and the line count. The problems it finds are not printed here and
    // do not change the exit status.
    PackageCheckResult result =
        CheckPackage(*stored, LookBeside(std::filesystem::path(path).parent_path()));
    Explain(result.header, result.lines, err);
  }
  return kExitOk;
}

// The update's own pre-flight: exit 0 exactly when "Start" would go on.
int Check(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string& path = options.files[0];
  PackageFileCheck check = CheckPackageFile(path);
  if (check.read != FileReadStatus::kOk) {
    // The check reads the file itself and hands back the read status, so this message can tell a
    // file that is not regular from one that is too large.
    err << Format(ReadFailure(check.read), path.c_str());
    return kExitUsage;
  }
  const PackageCheckResult& result = check.result;
  for (const PackageProblem& p : result.problems) {
    // Problems are the result of this command and therefore go to the output, not to the error
    // stream. Messages may quote package content, hence the escaping.
    out << Format(p.refuses ? text::kProblem : text::kWarning, path.c_str(), p.line,
                  EscapeControls(p.message).c_str());
  }
  // The exit status follows accepted(), not whether the list above was empty.
  if (!result.accepted()) return kExitProblems;
  out << Format(text::kClean, path.c_str(), result.lines,
                static_cast<unsigned>(result.header.m_nProtocol));
  return kExitOk;
}

// The plain text of a package built from a header and a HEX or command file.
std::optional<std::string> ComposePlain(const Options& options, std::ostream& err) {
  // The header comes first because the body depends on it: RecordBody is given the parsed header,
  // and the NVM branch looks at its protocol. An empty result means that the reason has already
  // been printed, so the caller only has to choose an exit status.
  auto header_text = ReadFile(options.header);
  if (!header_text) {
    err << Format(text::kCannotRead, options.header.c_str());
    return std::nullopt;
  }
  std::vector<Finding> errors;
  std::vector<Finding> warnings;
  std::vector<std::string> header_lines;
  PackageHeader header;
  if (!LoadPlainHeader(*header_text, header_lines, header, errors)) {
    PrintFindings(err, options.header, errors, text::kError);
    return std::nullopt;
  }
  // ParseOptions made sure that exactly one of the two is set.
  const std::string& input = options.hex.empty() ? options.nvm : options.hex;
  auto body_text = ReadFile(input);
  if (!body_text) {
    err << Format(text::kCannotRead, input.c_str());
    return std::nullopt;
  }
  std::vector<std::string> body;
  if (!options.hex.empty()) {
    IntelHexImage image = ParseIntelHex(*body_text);
    // Printed before the errors are looked at, so the warnings appear even when the build stops
    // here.
    PrintFindings(err, input, image.warnings, text::kWarning);
    if (!image.ok()) {
      PrintFindings(err, input, image.errors, text::kError);
      return std::nullopt;
    }
    body = RecordBody(image, header, errors, warnings);
  } else {
    // A protocol whose path does not use NVM commands gets a warning only, and the build goes on.
    if (PathFor(header.m_nProtocol).body != Body::kNvmCommands) {
      err << Format(text::kWarning, options.header.c_str(), std::size_t{10},
                    Format(text::kProtocolNotNvm, static_cast<unsigned>(header.m_nProtocol),
                           static_cast<unsigned>(FirstProtocolWith(Body::kNvmCommands)))
                        .c_str());
    }
    body = NvmBody(*body_text, errors);
  }
  PrintFindings(err, input, warnings, text::kWarning);
  // Both kinds of body report into the same list, so one test covers them, and no plain text is
  // returned once there is an error.
  if (!errors.empty()) {
    PrintFindings(err, input, errors, text::kError);
    return std::nullopt;
  }
  std::string plain;
  // Header lines, then body lines, each ended by a line feed: the form of a PLAIN file, so Build
  // treats both sources alike from here on.
  for (const auto& line : header_lines) plain += line + "\n";
  for (const auto& line : body) plain += line + "\n";
  return plain;
}

int Paths(std::ostream& out) {
  for (const PathRow& row : kPathTable) {
    // The names are copied into strings because %s needs a terminating zero, which a string_view
    // does not promise.
    out << Format(text::kPathLine, static_cast<unsigned>(row.protocol),
                  std::string(row.name).c_str(), std::string(LinkName(row.link)).c_str(),
                  std::string(BootloaderName(row.bootloader)).c_str(),
                  std::string(BodyName(row.body)).c_str(), static_cast<unsigned>(row.states.first),
                  std::string(row.states.chain).c_str());
  }
  return kExitOk;
}

int Build(const Options& options, std::ostream& err) {
  std::optional<std::string> plain;
  // The name shown in front of scrambling errors: the PLAIN file, or the header when the text is
  // composed.
  std::string source = options.files.empty() ? options.header : options.files[0];
  if (options.files.empty()) {
    plain = ComposePlain(options, err);
  } else {
    plain = ReadFile(source);
    if (!plain) err << Format(text::kCannotRead, source.c_str());
  }
  // Both branches have printed the reason by now.
  if (!plain) return kExitProblems;
  std::vector<Finding> errors;
  std::string stored;
  // The whole package is scrambled in memory before the output is opened, so an error here leaves
  // an existing output file untouched.
  if (!ScramblePlain(*plain, stored, errors)) {
    PrintFindings(err, source, errors, text::kError);
    return kExitProblems;
  }
  if (!WriteFile(options.output, stored)) {
    err << Format(text::kCannotWrite, options.output.c_str());
    return kExitProblems;
  }
  // The result is built; what the readers would object to is worth a warning.
  const auto beside = LookBeside(std::filesystem::path(options.output).parent_path());
  // The loop binds to a member of the temporary result, which keeps that result alive until the
  // loop ends. Whatever is found here leaves the exit status at success.
  for (const PackageProblem& p : CheckPackage(stored, beside).problems) {
    err << Format(text::kWarning, options.output.c_str(), p.line,
                  EscapeControls(p.message).c_str());
  }
  return kExitOk;
}

}  // namespace

int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  // The options may be half filled when a problem is returned, so nothing but the message is used
  // then.
  if (auto problem = ParseOptions(args, options)) {
    err << Format(text::kUsageError, problem->c_str());
    return kExitUsage;
  }
  if (options.help) {
    out << text::kUsage;
    return kExitOk;
  }
  if (options.command == "dump") return Dump(options, out, err);
  if (options.command == "check") return Check(options, out, err);
  if (options.command == "paths") return Paths(out);
  // Build is what remains after the other three names. A new command needs a branch here as well
  // as a place in ParseOptions, or it would run as a build.
  return Build(options, err);
}

}  // namespace orvo::pack
