// Every test file: the waiting helpers (waitFor, findBy…) give the real host
// up to five seconds to answer, so a busy machine slows a test down instead
// of failing it. A passing wait returns as soon as its condition holds.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 5000 });
