//! Ledger entries and the balances computed from them.

pub mod balance;
pub mod entry;

pub use balance::{balance_of, Balance};
pub use entry::{Entry, EntryId};
