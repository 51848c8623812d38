#pragma once

#include "convert/batch_listener.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

// Carries a batch run's reports from the threads that run it to the dialog. Signals emitted
// off the dialog's thread arrive queued, in the order they were emitted by each thread.
class BatchRunBridge : public QObject, public pelmora::BatchListener {
    Q_OBJECT
public:
    using QObject::QObject;

    void logLine(const std::string& line) override;
    // Called by every worker for every step, so unchanged percentages are not sent on.
    void stepProgress(int percent) override;
    void filesDone(int done, int total) override;
    void fileStarted(size_t index, int total, const std::string& name) override;
    void fileReported(const pelmora::BatchFileReport& report) override;

    // The account of the files reported since the last call, for the dialog's "로그 저장".
    pelmora::BatchReport takeReport();

signals:
    void lineLogged(const QString& line);
    void stepMoved(int percent);
    void filesMoved(int done, int total);
    void fileBegun(int index, int total, const QString& name);

private:
    std::atomic<int> m_lastPercent {-1};
    std::mutex m_reportMutex;
    pelmora::BatchReport m_report;
};
