/*
 * A dialog that shows one status line while a transfer runs. Load makes a new cFTP connection,
 * runs the transfer synchronously, then starts a single-shot 100 ms timer whose timeout closes the
 * dialog.
 */
#include "net/CloudTransferWindow.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "net/cFTP.h"

CloudTransferWindow::CloudTransferWindow(const char* name, const char* title, const char* status, QWidget* parent)
    : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    lblStatus = new QLabel(status, this);
    lblStatus->setObjectName("lblStatus");
    layout->addWidget(lblStatus);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &CloudTransferWindow::Timer1_Timer);
}

CloudTransferWindow::~CloudTransferWindow() = default;

void CloudTransferWindow::Load(const std::function<void()>& transfer) {
    mFTP = std::make_unique<cFTP>();
    // The transfer runs before the timer starts, so the close can only come after the transfer has
    // returned.
    transfer();
    Timer1->setInterval(100);
    Timer1->start();
}

void CloudTransferWindow::Timer1_Timer() { close(); }
