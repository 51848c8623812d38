#include "app/batch_run_bridge.h"

#include "convert/batch_job.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The counts line of a run that did not convert every file, in the user's language; nothing
// when `line` is not such a line.
QString translatedSummaryLine(const QString& line)
{
    const QString format = QString::fromUtf8(pelmora::BatchJob::kSummaryLineFormat);
    QString pattern = QRegularExpression::escape(format);
    for (int i = 1; i <= 4; ++i)
        pattern.replace(
            QRegularExpression::escape(QStringLiteral("%%1").arg(i)), QStringLiteral("(\\d+)"));
    static const QRegularExpression summary(QStringLiteral("^%1$").arg(pattern));
    const QRegularExpressionMatch match = summary.match(line);
    if (!match.hasMatch())
        return {};
    return QCoreApplication::translate("BatchJob", pelmora::BatchJob::kSummaryLineFormat)
        .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
}

} // namespace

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
    const QString text = QString::fromStdString(line);
    const QString summary = translatedSummaryLine(text);
    emit lineLogged(summary.isEmpty() ? text : summary);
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
