#include "bench/PortScanBench.h"

#include "serial/ComPorts.h"
#include "serial/PortScan.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

std::string deviceName(int comNumber) {
    if (comNumber <= 8) {
        return "ttyS" + std::to_string(comNumber - 1);
    }
    if (comNumber <= 24) {
        return "ttyUSB" + std::to_string(comNumber - 9);
    }
    return "ttyACM" + std::to_string(comNumber - 25);
}

namespace {

// Pseudo-terminals linked under all 40 names; the masters stay open so that
// every slave can be opened.
class FortyPorts {
public:
    explicit FortyPorts(const QString& directory) {
        for (int com = 1; com <= kPortCount; ++com) {
            const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
                if (master >= 0) {
                    close(master);
                }
                continue;
            }
            masters_[present_++] = master;
            const std::string link = directory.toStdString() + "/" + deviceName(com);
            if (symlink(ptsname(master), link.c_str()) != 0) {
                --present_;
                close(master);
            }
        }
    }
    ~FortyPorts() {
        for (int i = 0; i < present_; ++i) {
            close(masters_[i]);
        }
    }
    FortyPorts(const FortyPorts&) = delete;
    FortyPorts& operator=(const FortyPorts&) = delete;
    int present() const { return present_; }

private:
    int masters_[kPortCount] = {};
    int present_ = 0;
};

Figure scanFigure(const std::string& name, int runs, size_t& found) {
    Figure figure{name, "ms"};
    probePorts();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        found = probePorts().size();
        figure.values.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return figure;
}

} // namespace

std::vector<Figure> measurePortScan(int runs) {
    const QByteArray previous = qgetenv("NOLVANE_DEVICE_DIR");
    std::vector<Figure> figures;
    size_t found = 0;

    QTemporaryDir empty;
    qputenv("NOLVANE_DEVICE_DIR", empty.path().toLocal8Bit());
    figures.push_back(scanFigure("6. Port scan, COM1–COM40, none present", runs, found));
    figures.back().note = std::to_string(found) + " ports listed";

    QTemporaryDir full;
    qputenv("NOLVANE_DEVICE_DIR", full.path().toLocal8Bit());
    const FortyPorts ports(full.path());
    figures.push_back(scanFigure("6. Port scan, COM1–COM40, all present", runs, found));
    figures.back().note = std::to_string(found) + " of " + std::to_string(ports.present()) +
                          " pseudo-terminals listed";

    qunsetenv("NOLVANE_DEVICE_DIR");
    figures.push_back(scanFigure("6. Port scan, COM1–COM40, this machine's /dev", runs, found));
    figures.back().note = std::to_string(found) + " ports listed";

    if (previous.isEmpty()) {
        qunsetenv("NOLVANE_DEVICE_DIR");
    } else {
        qputenv("NOLVANE_DEVICE_DIR", previous);
    }
    return figures;
}
