/// How many of one item are on the shelf.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Level {
    pub on_hand: u32,
}

/// Takes `count` items off the shelf; never below zero.
pub fn take(level: Level, count: u32) -> Level {
    Level { on_hand: level.on_hand.saturating_sub(count) }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn never_below_zero() {
        assert_eq!(take(Level { on_hand: 1 }, 3).on_hand, 0);
    }
}
