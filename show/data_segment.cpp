// The program's static records, laid out in one block in the order the
// random source's sample window sees them: the song's patterns first, then
// the star field, the random state and the roll's tables, and above them the
// heap, whose start is the depth buffer. The window is the block's first
// 64 KiB, so its bytes change as the show runs.
#include <cstddef>
#include <type_traits>

#include "music/fm_driver.h"
#include "music/song_state.h"
#include "render/credit_roll.h"
#include "render/glyph.h"
#include "render/heap.h"
#include "render/random.h"
#include "render/star_field.h"

namespace {
struct DataSegment {
    SongState song;
    uint8_t level[9];
    StarTable stars;
    uint16_t starSeed;
    RandomState random;
    int16_t rowTable[9];
    int16_t columnTable[9];
    int16_t topRows[9];
    int16_t middleRows[9];
    uint8_t groupPhase;
    LineHistoryState lineHistory;
    alignas(16) uint8_t heap[65536];
};
static_assert(std::is_standard_layout_v<DataSegment>);
static_assert(offsetof(DataSegment, heap) < 65536, "the sample window must reach the depth buffer");
static_assert(sizeof(DataSegment) >= 65536);

DataSegment Data;
}  // namespace

SongState& Song = Data.song;
uint8_t (&Level)[9] = Data.level;
StarTable& Stars = Data.stars;
uint16_t& StarSeed = Data.starSeed;
RandomState& Random = Data.random;
int16_t (&RowTable)[9] = Data.rowTable;
int16_t (&ColumnTable)[9] = Data.columnTable;
int16_t (&TopRows)[9] = Data.topRows;
int16_t (&MiddleRows)[9] = Data.middleRows;
uint8_t& GroupPhase = Data.groupPhase;
LineHistoryState& LineHistory = Data.lineHistory;

uint8_t* HeapStart() { return Data.heap; }

uint8_t SampleAreaByte(uint16_t offset) {
    // The block's own bytes, read as bytes: every offset lies inside it.
    return reinterpret_cast<const unsigned char*>(&Data)[offset];
}
