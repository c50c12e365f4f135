#include "core/QFNoiseRecordings.h"

#include <QFNoiseRecordingData.h>

namespace QFNoiseRecordings
{
namespace data = QFNoiseRecordingData;

// The embedded data's pointers are constant-initialised, so they are set before this table.
const std::array<EmbeddedRecording, numRecordings> embeddedRecordings { {
    { data::noise01_white_flac, data::noise01_white_flacSize },
    { data::noise02_pink_flac, data::noise02_pink_flacSize },
    { data::noise03_brown_flac, data::noise03_brown_flacSize },
    { data::noise04_blue_flac, data::noise04_blue_flacSize },
    { data::noise05_violet_flac, data::noise05_violet_flacSize },
    { data::noise06_vinyl_flac, data::noise06_vinyl_flacSize },
    { data::noise07_tape_flac, data::noise07_tape_flacSize },
    { data::noise08_rain_flac, data::noise08_rain_flacSize },
    { data::noise09_wind_flac, data::noise09_wind_flacSize },
    { data::noise10_surf_flac, data::noise10_surf_flacSize },
    { data::noise11_fire_flac, data::noise11_fire_flacSize },
    { data::noise12_radio_flac, data::noise12_radio_flacSize },
    { data::noise13_hum_flac, data::noise13_hum_flacSize },
    { data::noise14_rumble_flac, data::noise14_rumble_flacSize },
    { data::noise15_digital_flac, data::noise15_digital_flacSize },
} };
} // namespace QFNoiseRecordings
