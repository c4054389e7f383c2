// A HID device made through the kernel's uhid: the mouse on its cable or through its receiver,
// answering output reports from the same firmware model as the in-process virtual mouse, or a
// device that only shows the vendor interface (a keyboard of the family, a device of another
// vendor) and never answers.
//
// Standard input takes one command per line and every command is answered with one line on
// standard output, so a test can drive the device step by step:
//   state            the firmware's state: "state connect=… battery=… keys=<hex> … macro=<hex>"
//   dpi              the user presses the DPI button; the mouse sends its status notification
//   battery P C      battery level P percent, charging C (0/1), sent as a notification
//   link S | rate C | light E    link status, polling-rate code, lighting effect notifications
//   silent N         the next N output reports get no answer (-1: none ever again)
//   quit             destroys the device and ends the program
// Before the first command the program prints "ready /dev/hidrawN" once the kernel has made the
// device's node. End of input destroys the device as well.

#include "device/virtual/MouseFirmware.h"

#include <linux/uhid.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using kv20::MouseFirmware;

// One application collection on usage page 0xFF01, usage 0x10, with 64-byte input and output
// reports. It declares no report ids, and cannot: once a descriptor declares one, every report
// has a nonzero id, while the mouse's commands go out under id 0. Without them the kernel hands
// an output report over exactly as the host wrote it, so its first byte is the id the host chose
// (0 for commands, 6 for the macro memory reads) and the device tells the two kinds apart by it;
// input reports reach the host as the 64 bytes sent, with no id in front.
const unsigned char kVendorDescriptor[] = {
    0x06, 0x01, 0xFF, // Usage Page (0xFF01)
    0x09, 0x10,       // Usage (0x10)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (1)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x95, 0x40,       //   Report Count (64)
    0x09, 0x01,       //   Usage (1)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0xC0,             // End Collection
};

struct Identity {
    int vendor;
    int product;
    std::string name;
};

std::string hex(const unsigned char *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

template <size_t N> std::string hex(const std::array<quint8, N> &bytes) {
    return hex(bytes.data(), N);
}

void say(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class UhidDevice {
public:
    UhidDevice(Identity identity, std::unique_ptr<MouseFirmware> firmware, std::string uniq, bool trace)
        : m_identity(std::move(identity)), m_firmware(std::move(firmware)), m_uniq(std::move(uniq)), m_trace(trace) {}
    ~UhidDevice() { destroy(); }

    bool create() {
        m_fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            std::fprintf(stderr, "uhid_mouse: cannot open /dev/uhid: %s\n", std::strerror(errno));
            return false;
        }
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        auto &c = ev.u.create2;
        std::snprintf(reinterpret_cast<char *>(c.name), sizeof c.name, "%s", m_identity.name.c_str());
        std::snprintf(reinterpret_cast<char *>(c.phys), sizeof c.phys, "uhid/%s", m_uniq.c_str());
        std::snprintf(reinterpret_cast<char *>(c.uniq), sizeof c.uniq, "%s", m_uniq.c_str());
        std::memcpy(c.rd_data, kVendorDescriptor, sizeof kVendorDescriptor);
        c.rd_size = sizeof kVendorDescriptor;
        c.bus = 0x03; // BUS_USB
        c.vendor = quint32(m_identity.vendor);
        c.product = quint32(m_identity.product);
        c.version = 0x0102;
        return send(ev);
    }

    void destroy() {
        if (m_fd < 0)
            return;
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        send(ev);
        ::close(m_fd);
        m_fd = -1;
    }

    int fd() const { return m_fd; }

    // The kernel makes the hidraw node asynchronously after the device was created; it is found
    // by the unique id the device was created with.
    std::optional<std::string> findNode() const {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const auto &entry : fs::directory_iterator("/sys/class/hidraw", error)) {
            std::ifstream uevent(entry.path() / "device" / "uevent");
            std::string line;
            while (std::getline(uevent, line)) {
                if (line == "HID_UNIQ=" + m_uniq) {
                    const std::string node = "/dev/" + entry.path().filename().string();
                    if (::access(node.c_str(), F_OK) == 0)
                        return node;
                }
            }
        }
        return std::nullopt;
    }

    // Handles one event from the kernel; false when the device is gone.
    bool onKernelEvent() {
        uhid_event ev{};
        const ssize_t n = ::read(m_fd, &ev, sizeof ev);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN;
        if (n == 0)
            return false;
        switch (ev.type) {
        case UHID_OUTPUT:
            onOutput(ev.u.output.data, ev.u.output.size);
            break;
        case UHID_GET_REPORT: {
            // The device has no feature reports.
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = ev.u.get_report.id;
            reply.u.get_report_reply.err = EIO;
            send(reply);
            break;
        }
        case UHID_SET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = ev.u.set_report.id;
            reply.u.set_report_reply.err = EIO;
            send(reply);
            break;
        }
        default:
            break;
        }
        return true;
    }

    std::string command(const std::string &line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "state")
            return state();
        if (verb == "silent") {
            in >> m_silentFor;
            return in.fail() ? "error silent takes a count" : "ok";
        }
        if (!m_firmware)
            return "error this device has no firmware";
        int a = 0, b = 0;
        if (verb == "dpi")
            return notify(m_firmware->pressDpiButton());
        if (verb == "battery" && in >> a >> b)
            return notify(m_firmware->changeBattery(a, b != 0));
        if (verb == "link" && in >> a)
            return notify(m_firmware->changeLinkStatus(a));
        if (verb == "rate" && in >> a)
            return notify(m_firmware->changeReportRate(a));
        if (verb == "light" && in >> a)
            return notify(m_firmware->changeLight(a));
        return "error unknown command '" + line + "'";
    }

private:
    bool send(const uhid_event &ev) {
        if (::write(m_fd, &ev, sizeof ev) != ssize_t(sizeof ev)) {
            std::fprintf(stderr, "uhid_mouse: uhid write failed: %s\n", std::strerror(errno));
            return false;
        }
        return true;
    }

    bool input(const QByteArray &payload) {
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        ev.u.input2.size = quint16(std::min<qsizetype>(payload.size(), UHID_DATA_MAX));
        std::memcpy(ev.u.input2.data, payload.constData(), ev.u.input2.size);
        if (m_trace)
            std::fprintf(stderr, "uhid_mouse: in  %s\n",
                         hex(reinterpret_cast<const unsigned char *>(payload.constData()), payload.size()).c_str());
        return send(ev);
    }

    void onOutput(const unsigned char *data, size_t size) {
        ++m_outputs;
        if (m_trace)
            std::fprintf(stderr, "uhid_mouse: out %s\n", hex(data, size).c_str());
        if (!m_firmware || size < 1)
            return;
        const QByteArray payload(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        const QList<QByteArray> answers = m_firmware->handleOutput(data[0], payload);
        if (m_silentFor != 0) {
            if (m_silentFor > 0)
                --m_silentFor;
            return;
        }
        for (const QByteArray &answer : answers)
            input(answer);
    }

    std::string notify(const QByteArray &report) { return input(report) ? "ok" : "error input report failed"; }

    std::string state() const {
        std::ostringstream out;
        out << "state outputs=" << m_outputs;
        if (const MouseFirmware *f = m_firmware.get()) {
            out << " connect=" << f->connectStatus << " battery=" << f->battery << " charging=" << (f->charging ? 1 : 0)
                << " commits=" << f->macroCommits << " checksumErrors=" << f->checksumErrors
                << " version=" << hex(f->version) << " keys=" << hex(f->keySlots) << " settings=" << hex(f->settings)
                << " macro=" << hex(f->macroMemory);
        }
        return out.str();
    }

    Identity m_identity;
    std::unique_ptr<MouseFirmware> m_firmware;
    std::string m_uniq;
    bool m_trace;
    int m_fd = -1;
    long m_outputs = 0;
    int m_silentFor = 0;
};

int usage() {
    std::fputs("usage: uhid_mouse [--kind cable|dongle|keyboard|other] [--uniq ID] [--silent] [--trace]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    std::string kind = "cable";
    std::string uniq = "kv20-" + std::to_string(::getpid());
    bool silent = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kind" && i + 1 < argc)
            kind = argv[++i];
        else if (arg == "--uniq" && i + 1 < argc)
            uniq = argv[++i];
        else if (arg == "--silent")
            silent = true;
        else if (arg == "--trace")
            trace = true;
        else
            return usage();
    }

    std::unique_ptr<MouseFirmware> firmware;
    Identity identity;
    if (kind == "cable" || kind == "dongle") {
        firmware = std::make_unique<MouseFirmware>(kind == "cable" ? MouseFirmware::Flavour::Cable
                                                                   : MouseFirmware::Flavour::Dongle);
        identity = {firmware->vendorId(), firmware->productId(), firmware->productName().toStdString()};
    } else if (kind == "keyboard") {
        identity = {43174, 0x0001, "Gaming Keyboard KV20"};
    } else if (kind == "other") {
        identity = {0x1209, 0x0001, "Vendor Interface Test Device"};
    } else {
        return usage();
    }

    UhidDevice device(identity, std::move(firmware), uniq, trace);
    if (!device.create())
        return 1;
    if (silent)
        device.command("silent -1");

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool ready = false;
    std::string pending;
    for (;;) {
        if (!ready) {
            if (auto node = device.findNode()) {
                ready = true;
                say("ready " + *node);
            } else if (Clock::now() > deadline) {
                say("error no hidraw node appeared for the device");
                return 1;
            }
        }
        pollfd fds[2] = {{device.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Commands are taken only once the device is ready, so that "ready" is the first line.
        const int count = ready ? 2 : 1;
        if (::poll(fds, count, ready ? -1 : 10) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!device.onKernelEvent()) {
                say("error the kernel closed the device");
                return 1;
            }
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0; // the controller went away; the destructor removes the device
            pending.append(buffer, size_t(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line == "quit") {
                    device.destroy();
                    say("bye");
                    return 0;
                }
                say(device.command(line));
            }
        }
    }
}
