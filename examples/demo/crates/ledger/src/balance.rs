//! Balances are sums over entries; nothing is stored beside the entries.

use crate::entry::Entry;

#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct Balance {
    /// Signed total in cents.
    pub cents: i64,
}

impl Balance {
    /// Whole currency units, rounded half away from zero.
    pub fn rounded_units(&self) -> i64 {
        let half = if self.cents >= 0 { 50 } else { -50 };
        (self.cents + half) / 100
    }
}

pub fn balance_of<'a>(account: &str, entries: impl IntoIterator<Item = &'a Entry>) -> Balance {
    let cents = entries
        .into_iter()
        .filter(|entry| entry.account() == account)
        .map(Entry::amount)
        .sum();
    Balance { cents }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::entry::EntryId;

    #[test]
    fn sums_only_the_account() {
        let entries = [
            Entry::new(EntryId(1), "cash", 250),
            Entry::new(EntryId(2), "cash", -100),
            Entry::new(EntryId(3), "rent", 900),
        ];
        assert_eq!(balance_of("cash", &entries).cents, 150);
    }

    #[test]
    fn rounds_half_away_from_zero() {
        assert_eq!(Balance { cents: 150 }.rounded_units(), 2);
        assert_eq!(Balance { cents: -150 }.rounded_units(), -2);
        assert_eq!(Balance { cents: 149 }.rounded_units(), 1);
    }
}
