#pragma once
// What the cloud download and upload windows share: a status line, the FTP
// connection, and a timer that closes the window 100 ms after the transfer
// it runs while it loads.
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class cFTP;

class CloudTransferWindow : public QDialog {
    Q_OBJECT
public:
    ~CloudTransferWindow() override;

    void Timer1_Timer();

protected:
    CloudTransferWindow(const char* name, const char* title, const char* status, QWidget* parent);
    // Runs the transfer on a fresh connection, then starts the closing timer.
    void Load(const std::function<void()>& transfer);

    std::unique_ptr<cFTP> mFTP;
    QLabel* lblStatus = nullptr;
    QTimer* Timer1 = nullptr;
};
