// fmt's compiled functions, for the programs that link fmt into themselves.
// Debian ships fmt's headers and a shared library only; taken header-only
// instead, every source file that formats compiled these again, a quarter
// more time for each one. Here they are compiled once, from fmt's own
// implementation header. The other builds link the shared library.
#ifdef BRACKWELL_FMT_BUILT_IN

#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

// The templates the headers leave to the library, for the character type
// the programs format in.
template auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
template void buffer<char>::append(const char*, const char*);
template void vformat_to(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                         locale_ref);
template auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;

}  // namespace detail
FMT_END_NAMESPACE

#endif
