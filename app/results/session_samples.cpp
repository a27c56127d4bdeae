/*
 * Reads a session's stream, one JSON object per line, into a list of readings for each of two
 * batteries. LoadStreamSamples passes the lines to ParseStreamLine, which hands accepted samples
 * to AppendBatteryReadings; all add to one StreamSamples, so readings keep file order.
 */
#include "session_samples.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <fstream>
#include <string>

namespace kt::estimate {
namespace {

// A stream of a long run at ten-second samples stays far below this; a
// bigger file is not one the program wrote.
constexpr std::uintmax_t kMaxStreamBytes = 256ull << 20;

// A missing or null member is not a double, so it becomes an empty optional and is never mistaken
// for a reading of 0.
std::optional<double> Number(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        return std::nullopt;
    }
    return v.toDouble();
}

} // namespace

void AppendBatteryReadings(const QJsonObject& sample, double t, StreamSamples& out) {
    for (const QJsonValue& b : sample.value(QStringLiteral("batteries")).toArray()) {
        const QJsonObject battery = b.toObject();
        const auto which = Number(battery.value(QStringLiteral("battery")));
        // An unknown battery number skips that entry alone; the others in the same sample are
        // still stored.
        if (!which || (*which != 1 && *which != 2)) {
            continue;
        }
        out[*which == 1 ? 0 : 1].push_back({t, Number(battery.value(QStringLiteral("percent"))),
                                            Number(battery.value(QStringLiteral("rate_mW"))),
                                            Number(battery.value(QStringLiteral("remaining_mWh")))});
    }
}

bool ParseStreamLine(std::string_view line, StreamSamples& out) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonObject o = doc.object();
    const auto t = Number(o.value(QStringLiteral("t_s")));
    if (o.value(QStringLiteral("type")).toString() != QStringLiteral("sample") || !t) {
        return false;
    }
    AppendBatteryReadings(o, *t, out);
    // True means a valid sample line, even if it named no known battery.
    return true;
}

std::optional<StreamSamples> LoadStreamSamples(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kSessionStreamName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > kMaxStreamBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    StreamSamples samples;
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        // The call stands left of || on purpose: the other way round, parsing would stop after the
        // first accepted line.
        any = ParseStreamLine(line, samples) || any;
    }
    if (!any) {
        return std::nullopt;
    }
    return samples;
}

} // namespace kt::estimate
