#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for a serial device: the test plays the
// device on the master side, the tool opens the device side by its path. The
// test keeps its own descriptor of the device side, so that the tool's closing
// and reopening the port does not end the terminal, and so that the line
// settings the tool applies can be inspected.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isValid() const { return master_ >= 0 && device_ >= 0; }
    QString devicePath() const { return devicePath_; }
    // The test's descriptor of the device side (for tcgetattr and the like).
    int deviceDescriptor() const { return device_; }
    // Makes linkPath a symbolic link to the device side.
    bool linkAs(const QString& linkPath) const;

    // Writes every byte as the device would send it.
    void send(const QByteArray& bytes);
    // Bytes the tool wrote: waits until count bytes came or waitMs passed.
    QByteArray receive(int count, int waitMs = 5000);
    // Ends the device: the master is closed, as when an adapter is unplugged.
    void hangUp();

private:
    int master_ = -1;
    int device_ = -1;
    QString devicePath_;
};
