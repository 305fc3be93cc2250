// Text for the XML inside a Word document or an e-book.

/** Characters XML 1.0 cannot hold; a scene holding one must still give a file that opens. */
export const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

// Any character the rules above may drop, and those escaped. A pattern with
// a look-behind is run without the web view's regular expression compiler,
// slowly; nearly every run of prose is cleared by this plain test instead.
const MAYBE_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF\uD800-\uDFFF]/;
const MAYBE_ESCAPED = /[&<>"\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF\uD800-\uDFFF]/;

export function xmlSafe(text: string): string {
  return MAYBE_FORBIDDEN.test(text) ? text.replace(XML_FORBIDDEN, "") : text;
}

/** Escaped for XML text and attribute values alike. */
export function xmlText(text: string): string {
  if (!MAYBE_ESCAPED.test(text)) return text;
  return xmlSafe(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
