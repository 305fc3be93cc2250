// The hint on every control of a feature this version does not have yet.
export const NOT_READY_HINT = "Ta funkcja jeszcze nie jest dostępna w tej wersji programu.";
