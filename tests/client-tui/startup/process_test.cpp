// Runs the real binary in scratch directories with its own HOME, working directory and
// environment. Standard input is /dev/null, so a run that gets as far as the terminal stops
// there instead of taking over the test's console; the runs that need a terminal get a
// pseudo-terminal of their own.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client-api/config/temp_dir.hpp"

namespace zx::tui {
namespace {

namespace fs = std::filesystem;

// Finds the program under test. ZX_BIN_DIR wins when it is set. Otherwise the path comes from the
// running test's own location: /b/tests/t leads to /b/client-tui/zentrivox-tui2. /proc/self/exe
// exists on Linux, and read_symlink throws if it cannot be read.
fs::path binary() {
    if (const char* dir = std::getenv("ZX_BIN_DIR"))
        return fs::path(dir) / "client-tui" / "zentrivox-tui2";
    // Run by hand: the test executable sits in <build>/tests.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "client-tui" /
           "zentrivox-tui2";
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers cannot
// tell the two apart.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Besides the program's own codes, the helpers below use 125 when the thread limit could not be
// applied, 126 when redirection or chdir failed and 127 when exec failed. The initial -1 remains
// when no process was started.
struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// `without_threads`: the binary runs as a user who may start no thread (as nobody when the test
// runs as root, whom the process limit does not bind).
Outcome run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& cwd, bool without_threads = false) {
    // The captured output lives in its own directory, outside the sandbox, so it cannot turn up
    // among the files a test looks at. It has to outlive the reads at the end.
    test_support::TempDir io;
    const fs::path out_path = io.path() / "out";
    const fs::path err_path = io.path() / "err";
    const std::string exe = binary().string();

    // All strings are in place before any pointer to them is taken, since growing the vector could
    // move them. Both arrays are finished before fork, so the child needs no memory allocation,
    // which could deadlock if another thread held the allocator's lock. execve wants each array to
    // end with a null pointer.
    std::vector<std::string> argv_s = {exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets exactly these variables and inherits nothing from the test's own environment.
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env)
        env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The output files are opened before any change of user below. They have mode 0600, so the
        // unprivileged user could not open them itself, but it can write through the inherited
        // descriptors.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        // The user changes first and the limit follows. On Linux, a setuid made while over the
        // process limit makes the next execve fail with EAGAIN, so the reverse order could stop
        // the program from starting at all. The limit survives exec and then makes each attempt to
        // start a thread fail.
        if (without_threads) {
            const rlimit none{0, 0};
            if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(125);
            if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(125);
        }
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Outcome o;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG, waitpid returns 0 while the child runs. After 30 seconds the child is killed
    // and then waited for without WNOHANG, which reaps it and fills in the status.
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A run killed at the deadline therefore reports 128 + 9 = 137.
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.out = slurp(out_path);
    o.err = slurp(err_path);
    return o;
}

// The same deadline loop as in run(), but the caller supplies the work for each turn. `meanwhile`
// must pause or block for a moment, or the loop spins at full speed.
int wait_for(pid_t pid, std::chrono::seconds limit, const std::function<void()>& meanwhile) {
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        meanwhile();
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Reads what is there within `ms` milliseconds; false once the other side is gone.
bool drain_fd(int fd, std::string& into, int ms) {
    pollfd p{fd, POLLIN, 0};
    // A timeout counts as "still there", so true does not mean that data arrived. Callers that
    // need to know compare the size of `into` before and after.
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // On Linux, reading a pseudo-terminal's master side fails with EIO once nobody has the other
    // side open, so an error is treated like end of file.
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

// CtrlC sends the key and expects an orderly end. HangUp closes the master side while the program
// is still running.
enum class PtyEnding { CtrlC, HangUp };

// Runs the binary on a fresh 80x24 pseudo-terminal; once the event loop has drawn the login
// box, either types Ctrl+C or closes the terminal under it. `out` is what it drew.
Outcome run_on_pty(const std::map<std::string, std::string>& env, const fs::path& cwd,
                   PtyEnding ending) {
    test_support::TempDir io;
    const fs::path err_path = io.path() / "err";
    const std::string exe = binary().string();
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env)
        env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

    // winsize takes rows before columns.
    winsize size{24, 80, 0, 0};
    int master = -1;
    int slave = -1;
    // The default Outcome has status -1, which none of the tests accept, so a machine without
    // pseudo-terminals shows up as a failure.
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        // A closed terminal must show as an I/O error, not end the process by SIGHUP.
        if (ending == PtyEnding::HangUp) ::signal(SIGHUP, SIG_IGN);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Order matters: setsid makes the child the leader of a session without a terminal, and
        // only such a leader can take the slave side as its controlling terminal with TIOCSCTTY.
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || err < 0 ||
            ::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(slave);
    // The parent has just closed its copy of the slave side. If it stayed open, reads from the
    // master would not fail after the child's end, and drain_fd would keep reporting that the
    // other side is there.
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The corner character of the box is the sign that drawing has begun. drain_fd in the
    // condition does the work, waiting up to 20 ms a turn, so the body is empty. The loop also
    // ends when the child is gone or 10 seconds have passed, and the chosen ending is then carried
    // out all the same.
    while (o.out.find("\u256d") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && drain_fd(master, o.out, 20)) {
    }
    if (ending == PtyEnding::CtrlC) {
        // Byte 3 is what a terminal sends for Ctrl+C. Were the program killed by SIGINT instead of
        // reading the key, the status would be 130 and not the 0 that the quit test expects.
        EXPECT_EQ(::write(master, "\x03", 1), 1);
        // Output is read while waiting, because a full terminal buffer would block the program in
        // a write and it would not get to its exit.
        o.status = wait_for(pid, std::chrono::seconds(10), [&] { drain_fd(master, o.out, 5); });
        // What the process wrote just before it ended is still buffered.
        while (true) {
            // drain_fd also returns true when there is nothing to read, so an unchanged size is
            // what ends the loop in that case.
            const std::size_t before = o.out.size();
            if (!drain_fd(master, o.out, 0) || o.out.size() == before) break;
        }
        ::close(master);
    } else {
        ::close(master);
        // With the master closed there is nothing left to read. The sleep only keeps the wait from
        // spinning.
        o.status = wait_for(pid, std::chrono::seconds(10),
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    }
    o.err = slurp(err_path);
    return o;
}

// Lists every entry, whatever its name. The error_code overload makes a missing directory yield an
// empty list instead of an exception, so "no log" is seen as a count of 0.
std::vector<fs::path> log_files(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path());
    return out;
}

// A scratch tree: <root>/home is HOME, <root>/home/work the working directory.
class Sandbox {
  public:
    // The root sits one level above HOME, which lets tests put files outside the home directory
    // and check that the upward search does not reach them.
    Sandbox() { tmp_.mkdir("home/work"); }
    const fs::path& root() const { return tmp_.path(); }
    fs::path home() const { return root() / "home"; }
    fs::path work() const { return home() / "work"; }
    void write(const fs::path& rel, std::string_view bytes) const { tmp_.write(rel, bytes); }
    // "{root}" in values stands for the scratch root.
    std::string expand(std::string s) const {
        // Replaces every occurrence; 6 is the length of "{root}". The scratch path must not
        // contain that token itself, or the loop would not end.
        for (std::size_t at; (at = s.find("{root}")) != std::string::npos;) {
            s.replace(at, 6, root().string());
        }
        return s;
    }
    Outcome run_on_pty(PtyEnding ending) const {
        // The tui:: prefix reaches the free function, which the member of the same name hides.
        return tui::run_on_pty({{"HOME", home().string()}, {"TERM", "xterm-256color"}}, work(),
                               ending);
    }
    Outcome run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                std::optional<fs::path> cwd = std::nullopt, bool without_threads = false) const {
        // emplace leaves an existing key alone, so a test that passes its own HOME or TERM, even
        // an empty one, keeps it. The values, these two included, then go through expand().
        env.emplace("HOME", home().string());
        env.emplace("TERM", "xterm-256color");  // a terminal that can draw, unless a test says not
        for (auto& [k, v] : env)
            v = expand(v);
        std::vector<std::string> expanded;
        for (const auto& a : args)
            expanded.push_back(expand(a));
        return tui::run(expanded, env, cwd.value_or(work()), without_threads);
    }

  private:
    // Owns the tree, so paths taken from the sandbox are meant to be used only while it lives.
    test_support::TempDir tmp_;
};

// The first words of the failure that comes when standard input is no terminal. Tests use it as
// proof that start-up got past arguments, settings and log file.
constexpr std::string_view kTerminal = "failed to initialize terminal";

TEST(Process, HelpGoesToStandardOutput) {
    Sandbox box;
    for (const char* flag : {"-h", "--help"}) {
        const Outcome o = box.run({flag});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(o.out.starts_with("Zentrivox Terminal UI\n")) << o.out;
        EXPECT_NE(o.out.find("--runtime KIND:{auto,exchange,arena}=auto (Env:ZENTRIVOX_RUNTIME)"),
                  std::string::npos)
            << o.out;
    }
    // The data directory would be created here by default, so its absence shows that asking for
    // help leaves nothing behind.
    EXPECT_FALSE(fs::exists(box.work() / ".zentrivox"));
}

TEST(Process, CommandLineErrorsEndBeforeAnythingElse) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string dotenv;  // the working directory's .env
        // Empty means that only the "error: " prefix is checked, for messages whose wording is
        // left open.
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {{"--runtime", "Arena"}, {}, "", "error: --runtime: Arena not in {auto,exchange,arena}"},
        {{"--bogus"}, {}, "", "error: The following argument was not expected: --bogus"},
        {{"--market-capacity", "0x10"}, {}, "", ""},
        {{"--market-capacity"}, {}, "", ""},
        {{"extra"}, {}, "", ""},
        {{}, {{"ZENTRIVOX_RUNTIME", "Exchange"}}, "", ""},
        // The first `.env` pass runs before the command line is read.
        {{},
         {},
         "ZENTRIVOX_RUNTIME=Arena\n",
         "error: --runtime: Arena not in {auto,exchange,arena}"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        if (!c.dotenv.empty()) box.write("home/work/.env", c.dotenv);
        const Outcome o = box.run(c.args, c.env);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(o.status, 2) << what << o.err;
        EXPECT_EQ(o.out, "") << what;
        // The newline added to first_line makes the whole line count: extra text after the
        // expected message fails.
        EXPECT_TRUE(o.err.starts_with(c.first_line.empty() ? "error: " : c.first_line + "\n"))
            << what << o.err;
        EXPECT_NE(o.err.find("\nUsage: zentrivox-tui2 [OPTIONS]\n"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
        // No data directory means the run ended before the log file was set up.
        EXPECT_FALSE(fs::exists(box.work() / ".zentrivox")) << what;
    }
}

TEST(Process, AcceptedOptionsReachTheTerminal) {
    const std::vector<std::vector<std::string>> cases = {
        {"--market-capacity", "0"},
        {"--runtime", "arena", "--market-capacity", "010"},
        // A config path that does not exist is the parser's business no more than any other.
        {"--config", "{root}/missing.toml"},
    };
    for (const auto& args : cases) {
        Sandbox box;
        const Outcome o = box.run(args);
        EXPECT_NE(o.status, 0);
        // Searched for anywhere in the text, not only at the start, because the case with a
        // missing config file prints a warning first.
        EXPECT_NE(o.err.find(kTerminal), std::string::npos) << o.err;
    }
}

TEST(Process, LogFileNameModeAndFirstLine) {
    Sandbox box;
    const auto before = std::chrono::system_clock::now();
    // The password is passed in so that the exact comparison at the end of the test can show it
    // does not reach the log.
    const Outcome o = box.run({}, {{"ZENTRIVOX_USER", "alice"}, {"ZENTRIVOX_PASS", "pw"}});
    const auto after = std::chrono::system_clock::now();
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(o.err.starts_with(kTerminal)) << o.err;
    EXPECT_EQ(o.out, "");

    const auto files = log_files(box.work() / ".zentrivox" / "logs");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(tui-(\d{8})-(\d{6})\.log)"))) << name;
    // The name's UTC time lies within the run.
    std::tm tm{};
    // strptime reads the fourteen digits as date and time, and timegm takes them as UTC. mktime
    // would apply the machine's time zone and shift the result.
    ASSERT_NE(::strptime((m[1].str() + m[2].str()).c_str(), "%Y%m%d%H%M%S", &tm), nullptr);
    const auto named = std::chrono::system_clock::from_time_t(::timegm(&tm));
    // The name holds whole seconds, so the lower bound is rounded down as well. A run started at
    // 12:00:00.7 may properly produce a file named 120000.
    EXPECT_LE(std::chrono::floor<std::chrono::seconds>(before), named);
    EXPECT_LE(named, after);

    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // The mask removes the file type bits. What remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string text = slurp(files[0]);
    const std::string first = text.substr(0, text.find('\n'));
    // The line has a UTC time with six decimals and names the file actually found, relative to the
    // working directory because no data directory was given.
    EXPECT_TRUE(std::regex_match(
        first,
        std::regex(
            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO zentrivox_tui: TUI2 started\. Log: \.zentrivox/logs/)" +
            name)))
        << first;
    // Nothing but the start line: the password in particular is never logged.
    EXPECT_EQ(text, first + "\n");
}

TEST(Process, DataDirectoryThatIsAFile) {
    Sandbox box;
    // A plain file takes the place of the directory, so creating "logs" below it fails with
    // ENOTDIR, whose text ends the expected message.
    box.write("data", "a file where the data directory should be");
    const Outcome o = box.run({}, {{"ZENTRIVOX_DATA_DIR", "{root}/data"}});
    // Status 1 stands for a failure at run time, as opposed to 2 for command-line errors.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              box.expand("Error: cannot create a log file in {root}/data/logs: Not a directory\n"));
    EXPECT_EQ(o.out, "");
}

// A terminal that cannot draw a full screen gets one clear line instead of a broken screen.
TEST(Process, ATerminalThatCannotDrawIsSaidInOneLine) {
    // The sandbox adds its own TERM only if the test gives none, so both values reach the program
    // unchanged.
    for (const char* term : {"dumb", ""}) {
        Sandbox box;
        const Outcome o = box.run({}, {{"TERM", term}});
        EXPECT_EQ(o.status, 2) << term;
        EXPECT_EQ(o.out, "");
        // A single newline means one message, with neither usage text nor a second error after it.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find("TERM"), std::string::npos) << o.err;
    }
}

// No thread for the server probes: the run ends before the terminal is touched, saying once
// what failed and why.
TEST(Process, ProbeThreadsRefusedAreReportedOnceWithTheReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes need threads of their own";
#endif
    Sandbox box;
    // Writing a placeholder file makes the data directory exist, so that its permissions can be
    // opened up along with the rest.
    box.write("data/.keep", "");
    // The unprivileged user writes its log here.
    for (const fs::path& p : {box.root(), box.home(), box.work(), box.root() / "data"})
        fs::permissions(p, fs::perms::all);
    const Outcome o = box.run({}, {{"ZENTRIVOX_DATA_DIR", "{root}/data"}}, std::nullopt, true);
    EXPECT_EQ(o.status, 1) << o.err;
    // Exact equality covers several things at once: the message comes a single time, it carries
    // the text of EAGAIN, and no terminal failure follows.
    EXPECT_EQ(o.err, "failed to spawn thread: Resource temporarily unavailable\n");
    EXPECT_EQ(o.out, "");
}

TEST(Process, InvalidLogDirectivesAreReportedAndSkipped) {
    Sandbox box;
    // The first and last directives are malformed and the middle one is valid. The run goes on
    // after the bad ones.
    const Outcome o = box.run({}, {{"ZENTRIVOX_LOG", "loud,zentrivox_tui=debug,=warn"}});
    EXPECT_NE(o.status, 0);
    std::istringstream lines(o.err);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    // Three lines are the two complaints, in the order the directives were given, and the terminal
    // failure. The valid directive causes none.
    ASSERT_EQ(got.size(), 3u) << o.err;
    EXPECT_TRUE(got[0].starts_with("ignoring `loud`: ")) << got[0];
    EXPECT_TRUE(got[1].starts_with("ignoring `=warn`: ")) << got[1];
    EXPECT_TRUE(got[2].starts_with(kTerminal)) << got[2];
}

TEST(Process, QuitRestoresTheTerminalAndExitsZero) {
    Sandbox box;
    const Outcome o = box.run_on_pty(PtyEnding::CtrlC);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // This sequence leaves the alternate screen. rfind takes the last occurrence, so that what
    // counts is the final state and not something sent while drawing.
    const auto left = o.out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(o.out);
    // The cursor comes back after the main screen does.
    const auto shown = o.out.rfind("\x1b[?25h");
    EXPECT_TRUE(shown != std::string::npos && shown > left) << ::testing::PrintToString(o.out);
    EXPECT_EQ(log_files(box.work() / ".zentrivox" / "logs").size(), 1u);
}

TEST(Process, RunErrorIsReportedAfterRestoreAndFailsTheExit) {
    Sandbox box;
    const Outcome o = box.run_on_pty(PtyEnding::HangUp);
    EXPECT_EQ(o.status, 1) << o.err;
    std::istringstream lines(o.err);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    // With the terminal gone, restoring it and showing the cursor fail too; each is reported
    // in shutdown order.
    std::vector<std::string> prefixes;
    // A line can match at most one of the prefixes, so equal counts afterwards mean that every
    // line on standard error was recognised.
    for (const auto& l : got) {
        for (const char* p :
             {"Failed to restore terminal: ", "TUI error: ", "Failed to show the cursor: "}) {
            if (l.starts_with(p)) prefixes.push_back(p);
        }
    }
    EXPECT_EQ(prefixes.size(), got.size()) << o.err;
    // Only the run error itself is required. The two restore failures may be missing, but those
    // that appear must be in order.
    ASSERT_NE(std::find(prefixes.begin(), prefixes.end(), "TUI error: "), prefixes.end()) << o.err;
    // Ranks follow the shutdown steps: restoring the terminal is 0, the run error 1 and showing
    // the cursor 2. Ranks 0, 1, 2 or just 1, 2 pass, while 1, 0 fails.
    EXPECT_TRUE(std::is_sorted(prefixes.begin(), prefixes.end(),
                               [](const std::string& a, const std::string& b) {
                                   auto rank = [](const std::string& p) {
                                       return p.starts_with("Failed to restore") ? 0
                                              : p.starts_with("TUI")             ? 1
                                                                                 : 2;
                                   };
                                   return rank(a) < rank(b);
                               }))
        << o.err;
}

// Standard error holds the configuration warning (`warning`, or none when empty) and then the
// terminal failure: start-up went on to the terminal.
void expect_warning_then_terminal(const Sandbox& box, const Outcome& o, const std::string& warning,
                                  const std::string& what) {
    // Without an expected warning the terminal failure must be the very first thing printed, so an
    // unexpected warning fails the case.
    if (warning.empty()) {
        EXPECT_TRUE(o.err.starts_with(kTerminal)) << what << "\n" << o.err;
        return;
    }
    // The warning names the file, then says why.
    const auto end = o.err.find('\n');
    ASSERT_NE(end, std::string::npos) << what << "\n" << o.err;
    EXPECT_TRUE(
        o.err.starts_with("Warning: could not load Config.toml: " + box.expand(warning) + ": "))
        << what << "\n"
        << o.err;
    // The check starts right after the first newline, so the warning must be exactly one line
    // long.
    EXPECT_TRUE(o.err.substr(end + 1).starts_with(kTerminal)) << what << "\n" << o.err;
}

// Which `.env` and Config.toml win, seen from outside: the directory the log file lands in
// (`.env` files can move it) and the configuration warning.
TEST(Process, WhichFilesWin) {
    // Correct TOML syntax, but a number stands where the host is expected, so the failure comes
    // from the value's type. Where this file is present and ought to lose, the absence of a
    // warning proves it was not used.
    const std::string bad_toml = "[[connection.profiles]]\nhost = 1\n";
    const std::string good_toml = "[connection]\nusername = \"x\"\n";
    struct Case {
        std::string what;
        std::map<std::string, std::string> files;  // relative to the scratch root
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        std::string log_dir;  // relative to the scratch root
        std::string warning;  // the whole warning line, or empty for none
        std::string cwd = "home/work";
    };
    // Each `.env` that sets the data directory points to its own place, so the location of the log
    // tells which file won. In the Config.toml cases the warning, or the lack of one, does the
    // same.
    const std::vector<Case> cases = {
        {"nothing anywhere", {}, {}, {}, "home/work/.zentrivox/logs", ""},
        {"working directory .env, quoted and exported",
         {{"home/work/.env", "export ZENTRIVOX_DATA_DIR=\"{root}/a\"\nDATA=ignored\n"}},
         {},
         {},
         "a/logs",
         ""},
        {"configuration directory .env beats the upward search",
         {{"home/work/.zentrivox/.env", "ZENTRIVOX_DATA_DIR={root}/a"},
          {"home/work/.env", "ZENTRIVOX_DATA_DIR={root}/b"}},
         {},
         {},
         "a/logs",
         ""},
        {"the environment beats every file",
         {{"home/work/.env", "ZENTRIVOX_DATA_DIR={root}/b"}},
         {{"ZENTRIVOX_DATA_DIR", "{root}/c"}},
         {},
         "c/logs",
         ""},
        {"second pass reads the configuration directory named by the first",
         {{"home/work/.env", "ZENTRIVOX_CONFIG_DIR={root}/cfg"},
          {"cfg/.env", "ZENTRIVOX_DATA_DIR={root}/d"}},
         {},
         {},
         "d/logs",
         ""},
        {".env in the home directory is found",
         {{"home/.env", "ZENTRIVOX_DATA_DIR={root}/h"}},
         {},
         {},
         "h/logs",
         ""},
        {".env above the home directory is not",
         {{".env", "ZENTRIVOX_DATA_DIR={root}/above"}},
         {},
         {},
         "home/work/.zentrivox/logs",
         ""},
        {"bad Config.toml in the working directory",
         {{"home/work/Config.toml", bad_toml}},
         {},
         {},
         "home/work/.zentrivox/logs",
         "parse {root}/home/work/Config.toml"},
        {"bad Config.toml in the parent",
         {{"home/Config.toml", bad_toml}},
         {},
         {},
         "home/work/.zentrivox/logs",
         "parse {root}/home/Config.toml"},
        {"Config.toml above the home directory is not read",
         {{"Config.toml", bad_toml}},
         {},
         {},
         "home/work/.zentrivox/logs",
         ""},
        {"configuration directory's Config.toml beats the upward search",
         {{"home/work/.zentrivox/Config.toml", good_toml}, {"home/work/Config.toml", bad_toml}},
         {},
         {},
         "home/work/.zentrivox/logs",
         ""},
        {"configuration directory's Config.toml is reported by its path",
         {{"home/work/.zentrivox/Config.toml", "not toml"}},
         {},
         {},
         "home/work/.zentrivox/logs",
         "parse .zentrivox/Config.toml"},
        {"Config.toml that is not UTF-8",
         {{"home/work/Config.toml", "[connection]\nusername = \"\xFF\"\n"}},
         {},
         {},
         "home/work/.zentrivox/logs",
         "read {root}/home/work/Config.toml"},
        {"--config names exactly one file",
         {{"home/work/.zentrivox/Config.toml", good_toml}},
         {},
         {"--config", "{root}/missing.toml"},
         "home/work/.zentrivox/logs",
         "ZENTRIVOX_CONFIG={root}/missing.toml"},
        {"--config with a bad file",
         {{"bad.toml", bad_toml}},
         {},
         {"-c", "{root}/bad.toml"},
         "home/work/.zentrivox/logs",
         "ZENTRIVOX_CONFIG={root}/bad.toml"},
        {"--config with a good file",
         {{"good.toml", good_toml}, {"home/work/Config.toml", bad_toml}},
         {},
         {"-c", "{root}/good.toml"},
         "home/work/.zentrivox/logs",
         ""},
        {"ZENTRIVOX_CONFIG from a .env file",
         {{"home/work/.env", "ZENTRIVOX_CONFIG={root}/nope.toml"}},
         {},
         {},
         "home/work/.zentrivox/logs",
         "ZENTRIVOX_CONFIG={root}/nope.toml"},
        {"unknown tables and keys are fine",
         {{"home/work/Config.toml", "[extra]\na = 1\n[connection]\nfuture = true\n"}},
         {},
         {},
         "home/work/.zentrivox/logs",
         ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        // The program knows nothing of "{root}", so file contents are expanded before they are
        // written. Arguments and environment values are expanded in Sandbox::run.
        for (const auto& [rel, text] : c.files)
            box.write(rel, box.expand(text));
        const Outcome o = box.run(c.args, c.env, box.root() / c.cwd);
        expect_warning_then_terminal(box, o, c.warning, c.what);
        // A run writes one log file, so finding it in the expected directory shows that it did not
        // go elsewhere.
        EXPECT_EQ(log_files(box.root() / c.log_dir).size(), 1u) << c.what;
    }
}

// Whatever sits where a settings file is looked for, start-up neither dies, nor blocks, nor
// reads without bound: a `.env` that is not a readable file of sane size is skipped, such a
// Config.toml gives the one warning line.
TEST(Process, SettingsFilesThatAreNotRegularFiles) {
    // Directory, FIFO and socket are not regular files. Huge is a regular one, but too large to be
    // read whole.
    enum class Kind { Directory, Fifo, Socket, Huge };
    struct Case {
        std::string what;
        std::string rel;  // relative to the scratch root
        Kind kind;
        std::vector<std::string> args;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {".env directory (a Python virtual environment)",
         "home/work/.env",
         Kind::Directory,
         {},
         ""},
        {".env directory in the home directory", "home/.env", Kind::Directory, {}, ""},
        {".env FIFO", "home/work/.env", Kind::Fifo, {}, ""},
        {".env socket", "home/work/.env", Kind::Socket, {}, ""},
        {"huge .env", "home/work/.env", Kind::Huge, {}, ""},
        {"configuration directory .env directory",
         "home/work/.zentrivox/.env",
         Kind::Directory,
         {},
         ""},
        {"Config.toml directory",
         "home/work/Config.toml",
         Kind::Directory,
         {},
         "read {root}/home/work/Config.toml"},
        {"Config.toml FIFO",
         "home/work/Config.toml",
         Kind::Fifo,
         {},
         "read {root}/home/work/Config.toml"},
        {"huge Config.toml",
         "home/work/Config.toml",
         Kind::Huge,
         {},
         "read {root}/home/work/Config.toml"},
        {"-c naming a directory",
         "cfgdir",
         Kind::Directory,
         {"-c", "{root}/cfgdir"},
         "ZENTRIVOX_CONFIG={root}/cfgdir"},
        {"-c naming a FIFO",
         "fifo.toml",
         Kind::Fifo,
         {"-c", "{root}/fifo.toml"},
         "ZENTRIVOX_CONFIG={root}/fifo.toml"},
        {"-c naming a huge file",
         "huge.toml",
         Kind::Huge,
         {"-c", "{root}/huge.toml"},
         "ZENTRIVOX_CONFIG={root}/huge.toml"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        const fs::path where = box.root() / c.rel;
        // Some cases lie below .zentrivox, which the sandbox does not create.
        fs::create_directories(where.parent_path());
        switch (c.kind) {
            case Kind::Directory:
                // Creates `where` itself and an entry inside it, so the directory is not empty.
                fs::create_directories(where / "bin");
                break;
            case Kind::Fifo:
                // Opening a FIFO for reading normally blocks until a writer comes, and none does
                // here. A plain open would hang until run() kills the program.
                ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0) << c.what;
                break;
            case Kind::Socket: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                // Strictly less leaves room for the terminating zero byte, which the strcpy below
                // relies on. A long temporary path therefore fails here with a clear message.
                ASSERT_LT(where.string().size(), sizeof addr.sun_path) << c.what;
                std::strcpy(addr.sun_path, where.c_str());
                // bind creates the socket's entry in the file system, and it stays there after the
                // descriptor is closed.
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                ::close(fd);
                break;
            }
            case Kind::Huge:
                // Sparse: no disk is spent on it.
                { std::ofstream(where) << "ZENTRIVOX_USER=x\n"; }
                // 8 << 30 bytes are 8 GiB. The cast comes before the shift because the result does
                // not fit in a 32-bit int.
                fs::resize_file(where, std::uintmax_t{8} << 30);
                break;
        }
        const auto started = std::chrono::steady_clock::now();
        const Outcome o = box.run(c.args);
        const auto took = std::chrono::steady_clock::now() - started;
        expect_warning_then_terminal(box, o, c.warning, c.what);
        // Kept below the 30 seconds after which run() kills the program, so a run that blocked
        // until then fails here as well.
        EXPECT_LT(took, std::chrono::seconds(20)) << c.what;
        // Help is asked for with the odd file still in place, since the first `.env` pass comes
        // before the command line is read and must not get in its way.
        const Outcome help = box.run({"--help"});
        EXPECT_EQ(help.status, 0) << c.what << "\n" << help.err;
    }
}

// Test and benchmark hooks exist only in the test build; the program users run ignores them,
// from the environment and from `.env` files alike.
TEST(Process, TestHooksDoNothingInTheReleaseBinary) {
    Sandbox box;
    const fs::path stamps = box.root() / "stamps";
    box.write("home/work/.env", "ZENTRIVOX_TEST_THROW_AFTER_MS=0\n");
    // Calls the free function directly, because the sandbox's own version passes only HOME and
    // TERM. One hook is set both in the environment and in `.env`, the other in the environment
    // only.
    const Outcome o = tui::run_on_pty({{"HOME", box.home().string()},
                                       {"TERM", "xterm-256color"},
                                       {"ZENTRIVOX_TEST_THROW_AFTER_MS", "0"},
                                       {"ZX_BENCH_FRAME_STAMPS", stamps.string()}},
                                      box.work(), PtyEnding::CtrlC);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Together with the clean exit and the empty standard error, the missing file shows that
    // neither variable had an effect.
    EXPECT_FALSE(fs::exists(stamps));
}

}  // namespace
}  // namespace zx::tui
