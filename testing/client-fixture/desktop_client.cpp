/*
 * Drives one client program as a user would and looks at the result through its windows. The
 * constructor prepares the environment and program folder, Start launches the program, and later
 * calls find its windows by title and process id before handing clicks or focus to xdotool. The
 * per-user folders live in this process's environment, which several clients share, so calls that
 * depend on them run Use first. Wait, Close and Kill let go of the process once it has ended,
 * while its folder and log stay until destruction.
 */
#include "testing/desktop_client.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "coop/kuv_coop.h"

namespace kuv_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXdotoolPath = "/usr/bin/xdotool";

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string MissingDesktopTool() {
    return access(kXdotoolPath, X_OK) == 0 ? std::string() : "xdotool is not installed";
}

bool Xdotool(const std::vector<std::string>& args, const std::string& outputFile) {
    std::vector<std::string> argv{kXdotoolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    PeerProcess run(argv, outputFile);
    return run.Wait(10s) == 0;
}

std::string VisibleTitles(const std::string& workFile) {
    // The search pattern "." matches names with at least one character, and %@ applies
    // getwindowname to every window found. The wait's result is ignored, so whatever was written
    // by then is returned.
    PeerProcess run({"/bin/sh", "-c",
                     std::string(kXdotoolPath) + " search --onlyvisible --name . getwindowname %@"},
                    workFile);
    run.Wait(10s);
    return ReadText(workFile);
}

DesktopClient::DesktopClient(const std::string& display)
    : environment_(std::make_unique<ClientEnvironment>(display)),
      folder_(std::make_unique<ClientFolder>()) {
    if (!folder_->ok()) return;
    std::error_code error;
    // ClientFolder does not bring this library along, so it is added here, linked first and copied
    // when linking fails. ok_ stays false unless one of the two worked.
    std::filesystem::create_hard_link(std::filesystem::path(ProgramFolder()) / "libKuvSipRoviv.so",
                                      std::filesystem::path(folder_->path()) / "libKuvSipRoviv.so",
                                      error);
    if (error) {
        std::filesystem::copy_file(std::filesystem::path(ProgramFolder()) / "libKuvSipRoviv.so",
                                   std::filesystem::path(folder_->path()) / "libKuvSipRoviv.so",
                                   error);
    }
    ok_ = !error;
}

DesktopClient::~DesktopClient() {
    // The program ends before its folder is removed, and the environment goes last, restoring this
    // process's variables.
    Kill();
    folder_.reset();
    environment_.reset();
}

void DesktopClient::WriteSettings(const std::string& configIni, const std::string& clientIni) {
    folder_->Write("config.ini", configIni);
    folder_->Write("KuvClient.ini", clientIni);
}

bool DesktopClient::Start(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
    // Must precede the launch, because the child inherits the variables as they stand at that
    // moment.
    Use();
    process_ = std::make_unique<ClientProcess>(folder_->client(), args, Work("client.log"));
    // Set before waiting, since WaitShown reaches Windows, which compares each window's process id
    // with pid_.
    pid_ = process_->pid();
    return WaitShown(kClientTitle, limit);
}

bool DesktopClient::Ready() const {
    // Repeated on every poll of WaitReady, so another client's Use in between does not redirect
    // the check.
    Use();
    return KuvCoopWaitReady() != nullptr;
}

bool DesktopClient::WaitReady(std::chrono::milliseconds limit) const {
    return WaitUntil([this] { return Ready(); }, limit);
}

bool DesktopClient::Deliver(const std::string& url) const {
    Use();
    ClientProcess caller(ProgramFolder() + "/client_coop_caller",
                         {folder_->path() + "/libKuvCoop.so", url}, Work("caller.log"));
    return caller.Wait(20s) == 0;
}

bool DesktopClient::LogOn(const std::string& user, const std::string& password,
                          const std::string& more) const {
    if (!WaitReady()) return false;
    return Deliver("kuv://kuv.cmd/?cmd=Regist?id=" + user + "?passwd=" + password + more);
}

std::vector<XWindowInfo> DesktopClient::Windows(const std::string& title) const {
    std::vector<XWindowInfo> own;
    for (const XWindowInfo& window : FindXWindows(title)) {
        // A window that names no process has pid 0 and pid_ is -1 before the first start, so
        // neither case matches by accident.
        if (window.pid == pid_) own.push_back(window);
    }
    return own;
}

XWindowInfo DesktopClient::Window(const std::string& title) const {
    const std::vector<XWindowInfo> own = Windows(title);
    return own.empty() ? XWindowInfo{} : own.front();
}

bool DesktopClient::WaitShown(const std::string& title, std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return Shown(title); }, limit);
}

bool DesktopClient::WaitGone(const std::string& title, std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return !Shown(title); }, limit);
}

bool DesktopClient::Click(const std::string& title, int x, int y) const {
    const XWindowInfo window = Window(title);
    if (window.id == 0) return false;
    // The coordinates count from the window's top left corner. One xdotool run does both the move
    // and the click, with button 1 being the left one.
    return Xdotool({"mousemove", "--window", std::to_string(window.id), std::to_string(x),
                    std::to_string(y), "click", "1"},
                   Work("xdotool.log"));
}

bool DesktopClient::ClickAt(const std::string& title, double fx, double fy) const {
    const XWindowInfo window = Window(title);
    if (window.id == 0) return false;
    // Fractions are cut to whole pixels: 0.5 of a width of 401 gives 200. Click looks the window
    // up again.
    return Click(title, static_cast<int>(window.width * fx), static_cast<int>(window.height * fy));
}

bool DesktopClient::ClickCells(const std::string& title, int x, int y, int w, int h) const {
    // Cell x=10, w=7 gives 50 + 35/2 = 67 pixels across; y=4, h=4 gives 22 + 20 + 10 = 52 down.
    return Click(title, 5 * x + 5 * w / 2, 22 + 5 * y + 5 * h / 2);
}

bool DesktopClient::Focus(const std::string& title) const {
    const XWindowInfo window = Window(title);
    // With --sync xdotool returns only once the focus has changed, so a following Key or Type goes
    // to this window.
    return window.id != 0 &&
           Xdotool({"windowfocus", "--sync", std::to_string(window.id)}, Work("xdotool.log"));
}

bool DesktopClient::Key(const std::string& key) const {
    return Xdotool({"key", key}, Work("xdotool.log"));
}

bool DesktopClient::Type(const std::string& text, int delayMs) const {
    return Xdotool({"type", "--delay", std::to_string(delayMs), text}, Work("xdotool.log"));
}

bool DesktopClient::Snapshot(const std::string& title, const std::string& pngPath) const {
    const XWindowInfo window = Window(title);
    return window.id != 0 && SnapshotXWindow(window.id, pngPath);
}

int DesktopClient::Close(std::chrono::milliseconds limit) {
    if (process_ == nullptr) return -1;
    const XWindowInfo window = Window(kClientTitle);
    // Returns -1 also when nothing runs or the main window is not mapped; the program then keeps
    // running.
    if (window.id == 0 || !CloseXWindow(window.id)) return -1;
    return Wait(limit);
}

int DesktopClient::Wait(std::chrono::milliseconds limit) {
    if (process_ == nullptr) return -1;
    const int code = process_->Wait(limit);
    // On a timeout process_ is kept, so the caller can wait again or Kill. After a success it is
    // gone, and a second Wait returns -1.
    if (code >= 0) process_.reset();
    return code;
}

void DesktopClient::Kill() {
    if (process_ == nullptr) return;
    // pid() is -1 once the program has ended, and kill(-1, SIGKILL) would hit every process this
    // user may signal.
    if (process_->pid() > 0) kill(process_->pid(), SIGKILL);
    process_.reset();
}

std::string DesktopClient::Log() const {
    return folder_->Read("client.log") + "\nwindows:\n" + VisibleTitles(Work("titles.txt"));
}

}  // namespace kuv_test
