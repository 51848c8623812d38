/*
 * Turns the outcomes of a batch run into one JSON report. Outcomes may be added in any order and
 * are stored as they come; toJson sorts them into list order and sums the totals in the same pass
 * that writes them. batchFileReportJson builds the object for one file apart from the rest, so
 * that a line-by-line log can carry the same fields.
 */
#include "convert/batch_report.h"

#include "codecs/replace_file_stream.h"
#include "convert/json_writer.h"
#include "core/pelmora_error.h"

#include <algorithm>
#include <cstdio>

namespace pelmora {

namespace {

// Rounds to three decimals: 1.23456 becomes "1.235".
std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string number(uint64_t value)
{
    return std::to_string(value);
}

} // namespace

std::string batchFileReportJson(const BatchFileReport& f)
{
    // jsonString has to supply its own quotes, as none are added here; the status is a fixed word
    // and is quoted directly.
    return "{\"index\": " + std::to_string(f.index) + ", \"source\": " + jsonString(f.source)
        + ", \"output\": " + jsonString(f.output) + ", \"status\": \""
        + batchFileStatusName(f.status) + "\", \"reason\": " + jsonString(f.reason)
        + ", \"bytes\": " + number(f.bytes) + ", \"seconds\": " + number(f.seconds) + "}";
}

const char* batchFileStatusName(BatchFileStatus status)
{
    switch (status) {
    case BatchFileStatus::Converted:
        return "converted";
    case BatchFileStatus::Skipped:
        return "skipped";
    // Leaves the switch for the shared return, so a value outside the enum also reads as "failed".
    case BatchFileStatus::Failed:
        break;
    }
    return "failed";
}

void BatchReport::add(BatchFileReport file)
{
    m_files.push_back(std::move(file));
}

void BatchReport::setShard(int index, int count)
{
    m_shardIndex = index;
    m_shardCount = count;
}

std::string BatchReport::toJson() const
{
    std::vector<const BatchFileReport*> ordered;
    for (const BatchFileReport& f : m_files)
        ordered.push_back(&f);
    // Sorting pointers leaves m_files in the order of adding, and entries with equal indexes keep
    // that order.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const BatchFileReport* a, const BatchFileReport* b) { return a->index < b->index; });
    uint64_t counts[3] = {0, 0, 0};
    uint64_t bytes = 0;
    double seconds = 0;
    std::string json = "{\n";
    // A count of 0 means the run was not sharded, and the member is left out.
    if (m_shardCount > 0)
        json += "  \"shard\": {\"index\": " + std::to_string(m_shardIndex)
            + ", \"count\": " + std::to_string(m_shardCount) + "},\n";
    json += "  \"files\": [";
    for (size_t i = 0; i < ordered.size(); ++i) {
        const BatchFileReport& f = *ordered[i];
        // The enum value is the array index (Converted 0, Skipped 1, Failed 2), so reordering the
        // enumerators would mix up the totals.
        ++counts[static_cast<int>(f.status)];
        bytes += f.bytes;
        seconds += f.seconds;
        json += (i == 0 ? "\n    " : ",\n    ") + batchFileReportJson(f);
    }
    json += ordered.empty() ? "],\n" : "\n  ],\n";
    json += "  \"totals\": {\"files\": " + std::to_string(ordered.size())
        + ", \"converted\": " + number(counts[0]) + ", \"skipped\": " + number(counts[1])
        + ", \"failed\": " + number(counts[2]) + ", \"bytes\": " + number(bytes)
        + ", \"seconds\": " + number(seconds) + "}\n}\n";
    return json;
}

void BatchReport::writeTo(const std::string& path) const
{
    const std::string json = toJson();
    ReplaceFileStream file(path);
    // A short write throws before Commit, so `path` is not replaced by a partial report.
    if (file.Write(json.data(), json.size()) != json.size())
        throw PelmoraError(ErrorCode::Io, file.failure(), path);
    file.Commit();
}

} // namespace pelmora
