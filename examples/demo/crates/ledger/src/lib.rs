//! Ledger entries and the balances computed from them.
// Spec: 001-ledger-entries

pub mod balance;
pub mod entry;

pub use balance::{balance_of, Balance};
pub use entry::{Entry, EntryId};
