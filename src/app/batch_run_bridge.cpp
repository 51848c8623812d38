#include "app/batch_run_bridge.h"

void BatchRunBridge::logLine(const std::string& line)
{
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
