//! Stock levels of a small warehouse.
pub mod stock;
pub mod reorder;
