/*
 * Holds compile-time constants only, no logic and no state. Being `inline constexpr`, each name is
 * one definition shared by the sources that include it, so editing a value reaches them only when
 * they are rebuilt. Names that end in Seconds count seconds; some values depend on one another and
 * have to be changed together.
 */
#pragma once

#include <array>
#include <cstddef>

// The starting values of the core's services, kept in one place; each owning class starts from these.
namespace Tolva::CoreInitialValues {

inline constexpr double libraryVersion = 4.0;
inline constexpr int maxBackups = 5;
inline constexpr double minBackupIntervalSeconds = 3600;
inline constexpr double statsDefaultHalfLifeSeconds = 604800;  // 7 days
inline constexpr double statsDefaultWindowSeconds = 2592000;   // 30 days
inline constexpr double validationSuspiciousThreshold = 0.1;
inline constexpr double validationCriticalThreshold = 0.3;
inline constexpr int listeningHistoryMaxEvents = 1000;
inline constexpr double listeningHistorySaveDebounceSeconds = 1.0;
inline constexpr double listeningStatsSaveDebounceSeconds = 2.0;
// -1 lies outside 0 to 100, so it cannot equal a real percentage, not even 0.
inline constexpr int folderSourceLastReportedPercent = -1;
inline constexpr const char* lyricsProviderName = "LRCLib";
inline constexpr const char* lyricsRequestPath = "/api/get";
inline constexpr int fileServerPort = 4242;
inline constexpr const char* fileServerServiceName = "Tolva Drop";
// 0 is a valid file descriptor, so the mark for none has to be negative.
inline constexpr int fileSystemMonitorNoDescriptor = -1;
// The array's size must follow its list: one entry too many does not compile, one too few leaves a
// null pointer at the end.
inline constexpr std::array<const char*, 2> fileSystemMonitorIgnoredPrefixes{".", "~"};
inline constexpr std::array<const char*, 4> fileSystemMonitorIgnoredSuffixes{".tmp", ".download", ".part",
                                                                             ".crdownload"};
inline constexpr double playerVolume = 1.0;
inline constexpr double playbackTimeSaveIntervalSeconds = 10;
inline constexpr std::size_t equalizerBandCount = 8;
inline constexpr std::size_t visualizerBufferSamples = 2048;
// 0.4 s * 44100 samples per second = 17640, so this changes together with loudnessSampleRate.
inline constexpr int loudnessBlockSize = 17640; // 400 ms at 44.1 kHz
// Laid end to end, 4096 blocks of 400 ms span 1638.4 s, a little over 27 minutes.
inline constexpr std::size_t loudnessBlockCount = 4096;
inline constexpr double loudnessSampleRate = 44100;
inline constexpr const char* widgetCommandQueueKey = "WidgetCommandQueue";
inline constexpr const char* appHeartbeatKey = "AppHeartbeat";
inline constexpr double appHeartbeatIntervalSeconds = 30;
inline constexpr double syncProfileSaveDebounceSeconds = 1.0;

} // namespace Tolva::CoreInitialValues
