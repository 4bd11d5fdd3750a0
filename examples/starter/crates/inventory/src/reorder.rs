use crate::stock::Level;

/// The level at or below which an item is ordered again.
pub const REORDER_POINT: u32 = 5;

/// Whether the item should be ordered again.
pub fn needs_reorder(level: Level) -> bool {
    level.on_hand <= REORDER_POINT
}
