#pragma once
// The cloud download window: while it loads it fetches the configuration
// archive and the rules archive from the cloud service into the program
// folder, then closes itself 100 ms after it is shown.
#include "net/CloudTransferWindow.h"
#include "net/modCloud.h"

class frmFTPDL : public CloudTransferWindow {
    Q_OBJECT
public:
    explicit frmFTPDL(QWidget* parent = nullptr);

    void Form_Load();

    modCloud::Outcome Outcome() const { return result_.outcome; }
    // The outcome and what became of each archive (Downloaded at best).
    const modCloud::DownloadResult& Result() const { return result_; }

private:
    modCloud::Outcome Download();
    modCloud::Arrival DownloadArchive(const char* archive);

    modCloud::DownloadResult result_;
};
