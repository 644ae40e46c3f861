// The page's rules that need no browser: the output name, the counts in the
// console text, the lines of a document and the shortened console view.
// Shared by the page (app.js) and the Node tests.

const kDxf = ".dxf";

// The document name the program gives a drawing: its final ".dxf" replaced by
// ".kmx". Only a name whose first ".dxf" is its last four characters (lower
// case) qualifies; null for any other name, which the program refuses with
// "not supported file".
export function kmxNameFor(name) {
  const at = name.indexOf(kDxf);
  if (at < 0 || at !== name.length - kDxf.length) return null;
  return name.slice(0, at) + ".kmx";
}

function countOf(text, pattern) {
  const match = pattern.exec(text);
  return match ? Number(match[1]) : null;
}

// What the console text of a conversion says: the import's "numedge:N" and
// "numlist:N", the chop pass's split markers ("X " a crossing, "Ta"/"Tb" a
// line ending on the first/second line of a pair) and its final "numlist:N".
// A count the text does not hold is null.
export function consoleSummary(text) {
  const numedge = countOf(text, /^numedge:(-?\d+)$/m);
  const importEnd = /^numedge:-?\d+\nnumlist:(-?\d+)\n/m.exec(text);
  const summary = {
    numedge,
    numlistImport: importEnd ? Number(importEnd[1]) : null,
    crossings: 0,
    endsOnFirst: 0,
    endsOnSecond: 0,
    numlistFinal: null,
  };
  if (!importEnd) return summary;
  // The chop pass writes its markers without line feeds, then the count.
  const chop = text.slice(importEnd.index + importEnd[0].length);
  const finalCount = /numlist:(-?\d+)\n?$/.exec(chop);
  const markers = finalCount ? chop.slice(0, finalCount.index) : chop;
  for (const marker of markers.match(/X |Ta|Tb/g) ?? []) {
    if (marker === "X ") summary.crossings += 1;
    else if (marker === "Ta") summary.endsOnFirst += 1;
    else summary.endsOnSecond += 1;
  }
  summary.numlistFinal = finalCount ? Number(finalCount[1]) : null;
  return summary;
}

const kEntry =
  /<object class="plima\.PliLineProxy">\s*<void property="type">\s*<int>(-?\d+)<\/int>\s*<\/void>\s*<void property="x0">\s*<double>([^<]*)<\/double>\s*<\/void>\s*<void property="x1">\s*<double>([^<]*)<\/double>\s*<\/void>\s*<void property="y0">\s*<double>([^<]*)<\/double>\s*<\/void>\s*<void property="y1">\s*<double>([^<]*)<\/double>/g;

// The lines of a document, in document order, each {type, x0, y0, x1, y1} in
// sheet units. An entry's properties stand in the order type, x0, x1, y0, y1.
// Coordinates the document writes as 1.#INF00 and the like come out as NaN.
export function kmxLines(documentText) {
  const lines = [];
  for (const m of documentText.matchAll(kEntry)) {
    lines.push({
      type: Number(m[1]),
      x0: Number(m[2]),
      x1: Number(m[3]),
      y0: Number(m[4]),
      y1: Number(m[5]),
    });
  }
  return lines;
}

// The console text cut to what a page can show: at most headLines lines from
// the start and tailLines from the end, each line at most lineLength
// characters, with a note where something was left out. The split markers
// stand on one line that grows with every cut, so the long-line cut keeps
// its start and its end (where the final count is). Returns {text, lines,
// shortened}: lines counts the console's lines (a last one without a line
// feed included).
export function consoleExcerpt(text, { headLines = 200, tailLines = 40, lineLength = 2000 } = {}) {
  const body = text.endsWith("\n") ? text.slice(0, -1) : text;
  const lines = body.length === 0 && text.length === 0 ? [] : body.split("\n");
  let shortened = false;
  const cutLine = (line) => {
    if (line.length <= lineLength) return line;
    shortened = true;
    const keep = Math.floor(lineLength / 2);
    const left = line.length - 2 * keep;
    return `${line.slice(0, keep)} … ${left} characters not shown … ${line.slice(-keep)}`;
  };
  let shown = lines;
  if (lines.length > headLines + tailLines) {
    shortened = true;
    const left = lines.length - headLines - tailLines;
    shown = [...lines.slice(0, headLines), `… ${left} lines not shown …`, ...lines.slice(-tailLines)];
  }
  return { text: shown.map(cutLine).join("\n"), lines: lines.length, shortened };
}
