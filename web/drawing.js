// The crease pattern as SVG: the 400-unit sheet (-200..200 on both axes) and
// one line per document line in the colour of its crease type. Sheet y grows
// downwards, as SVG's does: the import mirrored the drawing's y already, so
// the picture stands as it did in the drawing.

const kSvg = "http://www.w3.org/2000/svg";
const kHalfSheet = 200;  // sheet units
// Past this many lines every type becomes one path, without the dots at the
// pieces' ends, so that a huge pattern still draws in reasonable time.
const kMostSeparateLines = 20000;
const kDotRadius = 1.6;  // sheet units

function svgElement(name, attributes) {
  const element = document.createElementNS(kSvg, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

function typeClass(type) {
  return type >= 0 && type <= 3 ? `t${type}` : "t0";
}

// A dot per crease type, marking both ends of every piece: where the chop
// pass split a line the dots show the cut.
function pieceEndMarkers() {
  const defs = svgElement("defs", {});
  for (let type = 0; type <= 3; type += 1) {
    const marker = svgElement("marker", {
      id: `end-t${type}`,
      class: `t${type}`,
      markerUnits: "userSpaceOnUse",
      markerWidth: 2 * kDotRadius,
      markerHeight: 2 * kDotRadius,
      refX: kDotRadius,
      refY: kDotRadius,
      overflow: "visible",
    });
    marker.append(svgElement("circle", { cx: kDotRadius, cy: kDotRadius, r: kDotRadius }));
    defs.append(marker);
  }
  return defs;
}

function isFiniteLine(line) {
  return [line.x0, line.y0, line.x1, line.y1].every(Number.isFinite);
}

function separateLines(lines) {
  const group = svgElement("g", { class: "creases" });
  for (const line of lines) {
    const cls = typeClass(line.type);
    group.append(svgElement("line", {
      class: `crease ${cls}`,
      x1: line.x0, y1: line.y0, x2: line.x1, y2: line.y1,
      "marker-start": `url(#end-${cls})`,
      "marker-end": `url(#end-${cls})`,
    }));
  }
  return group;
}

function pathPerType(lines) {
  const group = svgElement("g", { class: "creases" });
  const paths = new Map();
  for (const line of lines) {
    const cls = typeClass(line.type);
    if (!paths.has(cls)) paths.set(cls, []);
    paths.get(cls).push(`M${line.x0} ${line.y0}L${line.x1} ${line.y1}`);
  }
  for (const cls of ["t0", "t1", "t2", "t3"]) {
    if (paths.has(cls)) group.append(svgElement("path", { class: `crease ${cls}`, d: paths.get(cls).join("") }));
  }
  return group;
}

// Replaces svg's content with the sheet and the lines; type 3 is drawn last so
// it stays on top where creases overlap. Returns what it drew:
// {drawn, notFinite, merged}; merged tells that the lines became one path
// per type.
export function drawCreasePattern(svg, lines) {
  svg.replaceChildren();
  svg.append(pieceEndMarkers());
  svg.append(svgElement("rect", {
    class: "sheet", x: -kHalfSheet, y: -kHalfSheet, width: 2 * kHalfSheet, height: 2 * kHalfSheet,
  }));
  const finite = lines.filter(isFiniteLine);
  const ordered = [0, 1, 2, 3].flatMap((type) => finite.filter((line) => (line.type >= 0 && line.type <= 3 ? line.type : 0) === type));
  const merged = ordered.length > kMostSeparateLines;
  svg.append(merged ? pathPerType(ordered) : separateLines(ordered));
  svg.dataset.lines = String(ordered.length);
  return { drawn: ordered.length, notFinite: lines.length - finite.length, merged };
}

// Rings around the vertices where a folding rule fails (x and y in turn,
// sheet units), above the creases; replaces the rings of an earlier drawing.
export function markFaults(svg, faults) {
  for (const old of svg.querySelectorAll("g.faults")) old.remove();
  const group = svgElement("g", { class: "faults" });
  for (let i = 0; i + 1 < faults.length; i += 2) {
    group.append(svgElement("circle", { class: "fault", cx: faults[i], cy: faults[i + 1], r: 4 }));
  }
  svg.append(group);
}
