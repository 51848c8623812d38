#include "app/batch_run_bridge.h"

#include "convert/batch_job.h"

#include <QCoreApplication>

#include <utility>

void BatchRunBridge::logLine(const std::string& line)
{
    // The job's own closing lines are shown in the user's language; file lines stay as logged.
    for (const char* fixed : {pelmora::BatchJob::kCompletedLine, pelmora::BatchJob::kStoppedLine}) {
        if (line == fixed) {
            emit lineLogged(QCoreApplication::translate("BatchJob", fixed));
            return;
        }
    }
    emit lineLogged(QString::fromStdString(line));
}

void BatchRunBridge::stepProgress(int percent)
{
    if (m_lastPercent.exchange(percent) != percent)
        emit stepMoved(percent);
}

void BatchRunBridge::filesDone(int done, int total)
{
    emit filesMoved(done, total);
}

void BatchRunBridge::fileStarted(size_t index, int total, const std::string& name)
{
    emit fileBegun(static_cast<int>(index), total, QString::fromStdString(name));
}

void BatchRunBridge::fileReported(const pelmora::BatchFileReport& report)
{
    const std::lock_guard lock(m_reportMutex);
    m_report.add(report);
}

pelmora::BatchReport BatchRunBridge::takeReport()
{
    const std::lock_guard lock(m_reportMutex);
    return std::exchange(m_report, pelmora::BatchReport {});
}
