// Faces in the page: the background queue that asks the core, the line under a photo, the boxes
// over it, the loupe's steps from face to face, and the group list's mark.
import { describe, expect, it } from "vitest";
import { checkedBridge, type WindowBridge } from "../src/bridge";
import { createController } from "../src/controller";
import { arenaViewModel } from "../src/state/arenaView";
import { keepAll, pickSide, selectGroup } from "../src/state/duel";
import {
  facesAnswered,
  facesLine,
  nextFacesAsk,
  parseGroupFaces,
  type Face,
  type FacesAsk,
  type PhotoFaces,
} from "../src/state/faces";
import { applyKey } from "../src/state/keys";
import { pointerPoint } from "../src/state/loupe";
import { isSideways, type Orientation } from "../src/state/orientation";
import { reviewView } from "../src/state/review";
import { folderChosen, onScanGroups, onScanResult } from "../src/state/scan";
import { groupRows, sidePanelView } from "../src/state/sidePanel";
import type { Group, PageState } from "../src/state/types";
import { en, zh } from "../src/texts";
import { group, mainWith, photo, scanOf } from "./fixtures";

const face = (x: number, over: Partial<Face> = {}): Face => ({
  box: [x, 0.3, 0.1, 0.15],
  eyes: "open",
  person: null,
  soft: false,
  ...over,
});
const faces = (...list: Face[]): PhotoFaces => ({ width: 3000, height: 2000, faces: list });

/** Asks the queue's next question and answers it with `answer` (no faces by default). */
function askAndAnswer(s: PageState, answer: (ask: FacesAsk) => Map<string, PhotoFaces> = () => new Map()) {
  const { faces: f, ask } = nextFacesAsk(s);
  if (!ask) return { s: { ...s, faces: f }, group: null };
  return { s: facesAnswered({ ...s, faces: f }, ask, answer(ask)), group: ask.group };
}

/** The groups asked for, in order, until the queue has nothing more to ask. */
function drain(s: PageState): { s: PageState; order: number[] } {
  const order: number[] = [];
  for (;;) {
    const step = askAndAnswer(s);
    s = step.s;
    if (step.group === null) return { s, order };
    order.push(step.group);
  }
}

describe("the faces queue", () => {
  it("asks the group on screen first, then those after it, then those before it", () => {
    expect(drain(mainWith([3, 2, 4, 2, 2], { activeGroup: 2 })).order).toEqual([2, 3, 4, 0, 1]);
    expect(drain(mainWith([2, 1, 3])).order).toEqual([0, 1, 2]);
  });

  it("asks one group at a time: nothing more until the answer is in", () => {
    const s = mainWith([2, 2, 2]);
    const first = nextFacesAsk(s);
    expect(first.ask?.group).toBe(0);
    expect(first.ask?.paths).toEqual(["/shoot/IMG_0.jpg", "/shoot/IMG_1.jpg"]);
    const asking = { ...s, faces: first.faces };
    // Duel steps, moves and new groups while the question is out ask nothing more.
    for (const t of [
      (x: PageState) => x,
      (x: PageState) => pickSide(x, "left"),
      (x: PageState) => selectGroup(x, 2),
    ])
      expect(nextFacesAsk(t(asking)).ask).toBeNull();
    const answered = facesAnswered(asking, first.ask!, new Map());
    expect(nextFacesAsk(answered).ask?.group).toBe(1);
  });

  it("puts the group moved to first, then goes on from there, passing groups already answered", () => {
    let s = mainWith([2, 2, 2, 2, 2, 2], { activeGroup: 1 });
    s = askAndAnswer(s).s; // 1
    s = askAndAnswer(s).s; // 2
    s = selectGroup(s, 4);
    const { order } = drain(s);
    expect(order).toEqual([4, 5, 0, 3]);
  });

  it("a decision moving on puts the next group first", () => {
    let s = mainWith([2, 2, 2, 2]);
    s = askAndAnswer(s).s; // 0
    s = keepAll(s); // on to group 1, already next in line
    s = keepAll(s); // on to group 2
    expect(drain(s).order).toEqual([2, 3, 1]);
  });

  it("asks for the groups of each new batch and of the scan's result", () => {
    let s: PageState = { ...mainWith([2, 2]), scanLive: true };
    s = drain(s).s;
    expect(nextFacesAsk(s).ask).toBeNull();
    s = onScanGroups(s, [group(2, 3)]);
    expect(drain(s).order).toEqual([2]);
    s = drain(s).s;
    // The result regroups: group 1 gained a photo, group 3 is new; group 0 is as it was.
    const result = scanOf([group(0, 2), group(1, 3), group(2, 3), group(3, 2)]);
    s = onScanResult(s, s.scanTag, result);
    expect(drain(s).order).toEqual([1, 3]);
  });

  it("ignores a late answer about photos the group no longer holds, and asks again", () => {
    let s = mainWith([2, 2]);
    const { faces: f, ask } = nextFacesAsk(s);
    s = { ...s, faces: f };
    // The result comes while the question is out: group 0 now holds three photos.
    s = { ...s, scan: scanOf([group(0, 3), group(1, 2)]) };
    const old = new Map([["/shoot/IMG_0.jpg", faces(face(0.2, { eyes: "closed" }))]]);
    s = facesAnswered(s, ask!, old);
    const duel = arenaViewModel(s, zh);
    expect(duel.kind === "duel" && [duel.left.faces, duel.right.faces]).toEqual([null, null]);
    const again = nextFacesAsk(s).ask;
    expect(again?.group).toBe(0);
    expect(again?.paths).toHaveLength(3);
  });

  it("ignores an answer asked for in an earlier run", () => {
    const s = mainWith([2, 2]);
    const { faces: f, ask } = nextFacesAsk(s);
    const next = folderChosen({ ...s, faces: f }, "/other");
    expect(facesAnswered(next, ask!, new Map())).toBe(next);
  });

  it("stops for the run when the core rejects the question or answers something else", () => {
    const s = mainWith([2, 2, 2]);
    const { faces: f, ask } = nextFacesAsk(s);
    // The controller turns both into null (parseGroupFaces of a non-answer is null).
    const off = facesAnswered({ ...s, faces: f }, ask!, null);
    expect(nextFacesAsk(off).ask).toBeNull();
    expect(nextFacesAsk(selectGroup(off, 2)).ask).toBeNull();
    const duel = arenaViewModel(off, zh);
    expect(duel.kind === "duel" && duel.left.faces).toBeNull();
  });

  it("costs nothing once every group is answered: the same state comes back", () => {
    const s = drain(mainWith([2, 3, 2], { activeGroup: 1 })).s;
    expect(nextFacesAsk(s).faces).toBe(s.faces);
  });
});

describe("the answer of group_faces", () => {
  it("keeps what it can read, by path, and makes the rest safe", () => {
    const answer = {
      photos: [
        {
          path: "/a.jpg",
          width: 3000,
          height: 2000,
          faces: [
            {
              box: [0.1, 0.2, 0.1, 0.1],
              eyes: "closed",
              left_eye: 0.1,
              right_eye: null,
              sharpness: 3,
              person: 1,
              soft: true,
            },
            { box: [0.95, -0.1, 0.2, 0.2], eyes: "winking", person: 2.5, soft: "yes" },
            { box: [0.5, 0.5], eyes: "open" },
          ],
        },
        { path: "/b.jpg", width: 3000, height: 2000, faces: [] },
        { path: 7, faces: [] },
      ],
    };
    const parsed = parseGroupFaces(answer)!;
    expect([...parsed.keys()]).toEqual(["/a.jpg", "/b.jpg"]);
    const [first, second] = parsed.get("/a.jpg")!.faces;
    expect(first).toEqual({ box: [0.1, 0.2, 0.1, 0.1], eyes: "closed", person: 1, soft: true });
    // Cut to the picture; an unknown word for the eyes and a person or softness of another type
    // read as not known.
    expect(second!.box.map((v) => Math.round(v * 100) / 100)).toEqual([0.95, 0, 0.05, 0.2]);
    expect(second).toMatchObject({ eyes: "unsure", person: null, soft: false });
    expect(parsed.get("/a.jpg")!.faces).toHaveLength(2);
    for (const bad of [null, "no", { photos: 3 }, []]) expect(parseGroupFaces(bad)).toBeNull();
  });
});

describe("the line of faces", () => {
  const cases: [string, PhotoFaces | undefined, string, string][] = [
    ["unknown", undefined, "", ""],
    ["no face", faces(), "", ""],
    ["one face", faces(face(0.4)), "1 人", "1 face"],
    ["eyes unsure count as open", faces(face(0.1), face(0.5, { eyes: "unsure" })), "2 人", "2 faces"],
    [
      "one of three with eyes closed",
      faces(face(0.1), face(0.4, { eyes: "closed" }), face(0.7)),
      "3 人 · 1 人闭眼",
      "3 faces · 1 with eyes closed",
    ],
    ["a soft face", faces(face(0.1), face(0.4, { soft: true })), "2 人 · 脸部虚", "2 faces · face soft"],
    [
      "closed and soft",
      faces(face(0.1, { eyes: "closed", soft: true }), face(0.4, { eyes: "closed" })),
      "2 人 · 2 人闭眼 · 脸部虚",
      "2 faces · 2 with eyes closed · face soft",
    ],
  ];
  it.each(cases)("%s", (_, pf, chinese, english) => {
    expect(facesLine(pf, zh)).toBe(chinese);
    expect(facesLine(pf, en)).toBe(english);
  });
});

/** The main screen on one group whose photos have these faces, answered. */
function withFaces(perPhoto: PhotoFaces[], over: Partial<PageState> = {}): PageState {
  const g: Group = { id: 0, photos: perPhoto.map((_, i) => photo(i)), culled: [] };
  const s = { ...mainWith([]), scan: scanOf([g]), ...over };
  return askAndAnswer(s, () => new Map(perPhoto.map((pf, i) => [`/shoot/IMG_${i}.jpg`, pf]))).s;
}

describe("faces in the duel", () => {
  it("shows each side's line, keeping a blank one where the other side has faces", () => {
    const s = withFaces([faces(face(0.1), face(0.4, { eyes: "closed" })), faces(), faces(face(0.3))]);
    const duel = arenaViewModel(s, zh);
    expect(duel.kind === "duel" && [duel.left.faces, duel.right.faces]).toEqual(["2 人 · 1 人闭眼", ""]);
    const none = arenaViewModel(withFaces([faces(), faces()]), en);
    expect(none.kind === "duel" && [none.left.faces, none.right.faces]).toEqual([null, null]);
  });

  it("E draws the boxes on both sides, closed eyes and soft faces labelled; E again hides them", () => {
    const s = withFaces([
      faces(face(0.1), face(0.5, { eyes: "closed", soft: true })),
      faces(face(0.12, { soft: true })),
    ]);
    const before = arenaViewModel(s, en);
    expect(before.kind === "duel" && before.left.faceBoxes).toBeNull();
    const on = applyKey(s, { key: "e" });
    const duel = arenaViewModel(on, en);
    if (duel.kind !== "duel") throw new Error("no duel");
    expect(duel.left.faceBoxes?.aspect).toBeCloseTo(1.5);
    expect(duel.left.faceBoxes?.boxes.map((b) => [b.left, b.warn, b.label])).toEqual([
      [10, false, null],
      [50, true, "eyes closed · soft"],
    ]);
    expect(duel.right.faceBoxes?.boxes.map((b) => b.label)).toEqual(["soft"]);
    expect(applyKey(on, { key: "E" }).faces.boxes).toBe(false);
    expect(applyKey(s, { key: "e", ctrlKey: true }).faces.boxes).toBe(false);
  });

  // Where a face's box lands on screen: the layer covers the upright picture contained in the
  // zoom box, zoomed and panned about its centre. Read back through the loupe's own mapping of a
  // screen point to the upright picture, the box's centre must be the face's centre, whatever the
  // stored pixels' orientation and the zoom.
  const orientations: Orientation[] = [1, 2, 3, 4, 5, 6, 7, 8];
  it.each(orientations)("boxes sit on the faces of a picture of orientation %i", (o) => {
    // A preview stored 3000 × 2000; the core measures faces on the upright picture.
    const upright = isSideways(o) ? { width: 2000, height: 3000 } : { width: 3000, height: 2000 };
    const pf: PhotoFaces = { ...upright, faces: [face(0.62, { box: [0.62, 0.18, 0.08, 0.1] })] };
    const s = applyKey(
      withFaces(
        [pf, pf].map((x) => x),
        {},
      ),
      { key: "e" },
    );
    const zooms = [
      { level: 1 as const, tx: 0, ty: 0 },
      { level: 4 as const, tx: -300, ty: 120 },
    ];
    for (const zoom of zooms) {
      const g = s.scan!.groups[0]!;
      const turned = {
        ...s,
        zoom,
        scan: scanOf([{ ...g, photos: g.photos.map((p) => ({ ...p, orientation: o })) }]),
      };
      const fixed = askAndAnswer(turned, () => new Map(g.photos.map((p) => [p.path, pf]))).s;
      const duel = arenaViewModel(fixed, zh);
      if (duel.kind !== "duel" || !duel.left.faceBoxes) throw new Error("no boxes");
      const { aspect, boxes } = duel.left.faceBoxes;
      expect(aspect).toBeCloseTo(upright.width / upright.height);
      expect(duel.left.overlayTransform).not.toContain("rotate");
      expect(duel.left.overlayTransform).not.toContain("scaleX");
      const [W, H] = [800, 600];
      const shownWidth = Math.min(W, H * aspect);
      const shownHeight = shownWidth / aspect;
      const b = boxes[0]!;
      const px = zoom.tx + zoom.level * ((b.left + b.width / 2) / 100 - 0.5) * shownWidth;
      const py = zoom.ty + zoom.level * ((b.top + b.height / 2) / 100 - 0.5) * shownHeight;
      const at = pointerPoint(px, py, zoom, W, H, aspect);
      expect(at.cx).toBeCloseTo(0.66);
      expect(at.cy).toBeCloseTo(0.23);
    }
  });
});

describe("the loupe from face to face", () => {
  // Three people; between the frames the middle one stepped right, past the place where the one
  // on the right stood. The answers list faces left to right, so the two sides' orders differ.
  const left = faces(
    face(0.1, { person: 0 }),
    face(0.4, { person: 1, box: [0.4, 0.3, 0.1, 0.15] }),
    face(0.6, { person: 2 }),
  );
  const right = faces(
    face(0.12, { person: 0 }),
    face(0.58, { person: 2 }),
    face(0.64, { person: 1, box: [0.46, 0.3, 0.1, 0.15] }),
  );
  const start = () => withFaces([left, right, faces()]);
  const centre = (pf: PhotoFaces, person: number) => {
    const f = pf.faces.find((x) => x.person === person)!;
    return { cx: f.box[0] + f.box[2] / 2, cy: f.box[1] + f.box[3] / 2 };
  };

  it("H takes both sides to the same person, left to right, and wraps", () => {
    let s = start();
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) {
      s = applyKey(s, { key: "h" });
      const person = s.faces.person!;
      seen.push(person);
      // One centre for both sides: between that person's two faces, inside both boxes.
      const a = centre(left, person),
        b = centre(right, person);
      expect(s.loupe!.cx).toBeCloseTo((a.cx + b.cx) / 2);
      expect(s.loupe!.cy).toBeCloseTo((a.cy + b.cy) / 2);
      for (const pf of [left, right]) {
        const f = pf.faces.find((x) => x.person === person)!;
        expect(s.loupe!.cx).toBeGreaterThan(f.box[0]);
        expect(s.loupe!.cx).toBeLessThan(f.box[0] + f.box[2]);
      }
    }
    expect(seen).toEqual([0, 1, 2, 0]);
  });

  it("Shift+H goes back, from the rightmost on the first press, and wraps", () => {
    let s = start();
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) {
      s = applyKey(s, { key: "H", shiftKey: true });
      seen.push(s.faces.person!);
    }
    expect(seen).toEqual([2, 1, 0, 2]);
  });

  it("starts again from the left once the loupe was closed", () => {
    let s = applyKey(applyKey(start(), { key: "h" }), { key: "h" });
    s = applyKey(s, { key: "1" });
    expect(s.loupe).toBeNull();
    expect(applyKey(s, { key: "h" }).faces.person).toBe(0);
  });

  it("takes in a person seen on one side only", () => {
    const s = withFaces([
      faces(face(0.2, { person: 0 })),
      faces(face(0.2, { person: 0 }), face(0.7, { person: 1 })),
    ]);
    const second = applyKey(applyKey(s, { key: "h" }), { key: "h" });
    expect(second.loupe).toEqual({ cx: 0.75, cy: 0.375 });
  });

  it("does nothing without faces, before they are known, or outside the duel", () => {
    const none = withFaces([faces(), faces()]);
    expect(applyKey(none, { key: "h" })).toBe(none);
    const unknown = mainWith([2, 2]);
    expect(applyKey(unknown, { key: "h" })).toBe(unknown);
    const decided = keepAll(start());
    expect(applyKey(decided, { key: "h" }).loupe).toBeNull();
  });
});

describe("closed eyes outside the duel", () => {
  it("marks a decided group whose kept photo has someone with eyes closed", () => {
    const closed = faces(face(0.1), face(0.4, { eyes: "closed" }));
    const open = faces(face(0.1), face(0.4));
    const mark = (s: PageState) => {
      const list = sidePanelView(s, zh).list;
      return groupRows(list, 0, 1)[0]!.eyesClosed;
    };
    const s = withFaces([open, closed]);
    expect(mark(s)).toBeNull(); // undecided
    expect(mark(pickSide(s, "right"))).toBe("有人闭眼");
    expect(mark(pickSide(s, "left"))).toBeNull(); // the closed eyes were let go
    expect(mark(keepAll(s))).toBe("有人闭眼");
    expect(groupRows(sidePanelView(keepAll(s), en).list, 0, 1)[0]!.eyesClosed).toBe("eyes closed");
  });

  it("the single view of a decided group shows the kept photo's line", () => {
    const s = pickSide(
      withFaces([faces(face(0.1)), faces(face(0.1), face(0.4, { eyes: "closed" }))]),
      "right",
    );
    const single = arenaViewModel(s, zh);
    expect(single.kind === "single" && single.faces).toBe("2 人 · 1 人闭眼");
  });

  it("the review's large view shows the line of the photo's own answer", () => {
    const set = photo(99, { cullState: "culled" });
    let s = { ...mainWith([]), scan: scanOf([], [set]), screen: "rejected" as const, lightboxPhoto: set };
    expect(reviewView(s, en).lightbox?.faces).toBe("");
    s = { ...s, faces: { ...s.faces, single: new Map([[set.path, faces(face(0.3, { eyes: "closed" }))]]) } };
    expect(reviewView(s, en).lightbox?.faces).toBe("1 face · 1 with eyes closed");
  });
});

describe("faces through the controller", () => {
  function fakeCore(reject = false) {
    const asked: string[][] = [];
    const answers: ((v: unknown) => void)[] = [];
    const refusals: ((e: unknown) => void)[] = [];
    const singles: string[] = [];
    const handlers = new Map<string, (p: unknown) => void>();
    const bridge: WindowBridge = {
      invoke(command, args) {
        if (command === "group_faces") {
          asked.push((args as { paths: string[] }).paths);
          return new Promise((resolve, fail) => {
            answers.push(resolve);
            refusals.push(fail);
          });
        }
        if (command === "faces") {
          singles.push((args as { path: string }).path);
          return reject
            ? Promise.reject("unknown command")
            : Promise.resolve({ width: 3, height: 2, faces: [] });
        }
        return Promise.resolve(null);
      },
      listen(event, handler) {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
      pickFolder: () => Promise.resolve(null),
      confirm: () => Promise.resolve(false),
      openPath: () => Promise.resolve(),
    };
    return {
      bridge,
      asked,
      answers,
      refusals,
      singles,
      emit: (e: string, p: unknown) => handlers.get(e)?.(p),
    };
  }
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it("asks one group at a time, the group on screen first, and never holds up a step", async () => {
    const core = fakeCore();
    const c = createController(checkedBridge(core.bridge), {
      preload: () => {},
      initial: { ...mainWith([3, 2, 2]), scanLive: true },
    });
    c.start();
    core.emit("scan-groups", [group(3, 2)]);
    expect(core.asked.map((p) => p[0])).toEqual(["/shoot/IMG_0.jpg"]);
    // Steps and a move while the question is out: no second question.
    c.key({ key: "ArrowRight" });
    c.key({ key: "ArrowDown" });
    c.key({ key: "ArrowDown" });
    expect(c.getState().activeGroup).toBe(2);
    expect(core.asked).toHaveLength(1);
    core.answers[0]!({ photos: [{ path: "/shoot/IMG_0.jpg", width: 3, height: 2, faces: [] }] });
    await flush();
    // The group moved to comes next.
    expect(core.asked.map((p) => p[0])).toEqual(["/shoot/IMG_0.jpg", "/shoot/IMG_20.jpg"]);
    core.answers[1]!({ photos: [] });
    await flush();
    core.answers[2]!({ photos: [] });
    await flush();
    core.answers[3]!({ photos: [] });
    await flush();
    expect(core.asked.map((p) => p[0])).toEqual([
      "/shoot/IMG_0.jpg",
      "/shoot/IMG_20.jpg",
      "/shoot/IMG_30.jpg",
      "/shoot/IMG_10.jpg",
    ]);
  });

  it("asks for the faces of the photo in the review's large view once", async () => {
    const core = fakeCore();
    const set = photo(99, { cullState: "culled" });
    const c = createController(checkedBridge(core.bridge), {
      preload: () => {},
      initial: { ...mainWith([]), scan: scanOf([], [set]), screen: "rejected" },
    });
    c.act((s) => ({ ...s, lightboxPhoto: set }));
    c.act((s) => ({ ...s, reviewFocus: 0 }));
    await flush();
    c.act((s) => ({ ...s, reviewFocus: null }));
    expect(core.singles).toEqual([set.path]);
    expect(c.getState().faces.single.get(set.path)).toEqual({ width: 3, height: 2, faces: [] });
  });

  it.each([
    ["a rejection", (core: ReturnType<typeof fakeCore>) => core.refusals[0]!("unknown command: group_faces")],
    ["an answer that is not one", (core: ReturnType<typeof fakeCore>) => core.answers[0]!(null)],
  ])("a core without faces: %s, then silence, and the page goes on", async (_, answer) => {
    const core = fakeCore(true);
    const c = createController(checkedBridge(core.bridge), {
      preload: () => {},
      initial: { ...mainWith([2, 2]), scanLive: true },
    });
    c.start();
    core.emit("scan-groups", [group(2, 2)]);
    answer(core);
    await flush();
    c.key({ key: "ArrowDown" });
    await flush();
    const duel = arenaViewModel(c.getState(), zh);
    expect(duel.kind === "duel" && [duel.left.faces, duel.right.faces]).toEqual([null, null]);
    c.key({ key: "ArrowRight" });
    c.key({ key: "h" });
    c.act((s) => ({ ...s, screen: "rejected", lightboxPhoto: s.scan!.groups[0]!.photos[0]! }));
    await flush();
    expect(core.asked).toHaveLength(1);
    expect(core.singles).toEqual([]);
    expect(c.getState().winners.get(1)).toEqual([11]);
  });
});
