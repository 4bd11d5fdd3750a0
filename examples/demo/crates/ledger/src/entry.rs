//! One posted entry. Entries are never edited: a correction is a new entry.

/// Entry ids grow by one per posting and are never reused.
#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct EntryId(pub u64);

#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Entry {
    id: EntryId,
    account: String,
    /// Signed amount in cents.
    amount: i64,
}

impl Entry {
    pub fn new(id: EntryId, account: impl Into<String>, amount: i64) -> Self {
        Entry { id, account: account.into(), amount }
    }

    pub fn id(&self) -> EntryId {
        self.id
    }

    pub fn account(&self) -> &str {
        &self.account
    }

    pub fn amount(&self) -> i64 {
        self.amount
    }
}
