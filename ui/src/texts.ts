// Every text the page shows a user, in one typed table per language. The page is Chinese; a
// table for another language has the type `Texts`, so a text it lacks fails the type check.
// A text that holds a value is a function of that value, so a language can place it and choose
// its own plural forms. Texts that the core sends (error texts, reasons) are shown as they come
// and are not in the table.

/** The verdicts and cut that a set-aside photo can carry, by the core's name for them. */
export type VerdictName = "blurry" | "overexposed" | "underexposed" | "culled";

/** Counts of one filing, as the confirmation and the result line show them. */
export interface FilingCounts {
  rejects: number;
  candidates: number;
  picks: number;
}

export interface Texts {
  welcome: {
    /** The large outlined character behind the column. */
    watermark: string;
    eyebrow: string;
    titleFirstLine: string;
    /** The second title line, in the accent colour. */
    titleSecondLine: string;
    subtitle: string;
    chooseButton: string;
    meta: string;
  };
  /** Title of the native folder chooser. */
  folderDialogTitle: string;
  scanning: {
    preparing: string;
    progress: (done: number, total: number, rejected: number) => string;
    pause: string;
    resume: string;
    stop: string;
  };
  /** Tag texts of set-aside photos. */
  verdicts: Readonly<Record<VerdictName, string>>;
  arena: {
    noGroup: string;
    keptSome: (kept: number) => string;
    keptNone: string;
    onlyOne: string;
    reDuel: string;
    confirmOne: string;
    undo: string;
    versus: string;
    pickLeft: string;
    pickRight: string;
    keepAll: string;
    keepNone: string;
    zoom: (level: number) => string;
    /** The caption's file name on the left and on the right picture. */
    leftFile: (name: string) => string;
    rightFile: (name: string) => string;
    protectedStars: (rating: number) => string;
    rawPair: string;
    rawOnly: string;
    score: (score: number) => string;
    pickThis: string;
    hintZoomed: string;
    hintNormal: string;
    /** The rest of the hint line: the round of the current duel out of the group's rounds. */
    hintRound: (round: number, rounds: number) => string;
  };
  side: {
    backHome: string;
    head: (decidedGroups: number, groups: number, picked: number) => string;
    reviewButton: (count: number) => string;
    summary: (total: number, kept: number) => string;
    openFolder: string;
    recallGroup: string;
    group: (number: number) => string;
    /** A row's label: the group's name, its photos, whether one is rated, its kept count when decided. */
    row: (name: string, photos: number, starred: boolean, kept: number | null) => string;
    finalizeButton: (picked: number) => string;
  };
  finalize: {
    confirmTitle: string;
    /** The confirmation; `unreadable` files are not filed and stay where they are. */
    confirmMessage: (counts: FilingCounts, unreadable: number) => string;
    done: (counts: FilingCounts) => string;
    /** Added to `done` when photos stayed in place; `reason` is the core's text for the first. */
    notFiled: (photos: number, reason: string) => string;
    failed: (error: string) => string;
  };
  undoFiling: {
    /** The button after a filing's result and on the welcome screen; also its confirmation's title. */
    button: string;
    confirmMessage: string;
    done: (restored: number) => string;
    /** Added to `done` when files stayed: the first few by name with the core's reason, and how
     *  many stayed in all. */
    kept: (named: readonly { name: string; reason: string }[], total: number) => string;
    failed: (error: string) => string;
    /** The welcome screen's line for a folder whose photos were all filed. */
    filedFolder: (photos: number) => string;
  };
  review: {
    back: string;
    heading: (count: number) => string;
    empty: string;
    culledTag: (score: number) => string;
    recall: string;
    recallThis: string;
    /** Between the file name and the tag in the lightbox. */
    lightboxSeparator: string;
    unreadableHeading: (count: number) => string;
    unreadableNote: string;
  };
}

export const zh: Texts = {
  welcome: {
    watermark: "选",
    eyebrow: "// 昆沃 QUENVO",
    titleFirstLine: "连拍不手软，",
    titleSecondLine: "选片不头疼。",
    subtitle: "糊片、过曝自动剔除，相似的几张你来定去留。",
    chooseButton: "选择照片文件夹 →",
    meta: "纯本地 · 无需联网 · 支持 RAW / JPG ·",
  },
  folderDialogTitle: "选择照片文件夹",
  scanning: {
    preparing: "⚡ 准备中…",
    progress: (done, total, rejected) => `${done} / ${total} · 已剔除 ${rejected} 张`,
    pause: "⏸ 暂停",
    resume: "▶ 继续",
    stop: "⏹ 停止并进入选片",
  },
  verdicts: {
    blurry: "模糊",
    overexposed: "过曝",
    underexposed: "欠曝过狠",
    culled: "评分截断",
  },
  arena: {
    noGroup: "没有需要对决的组",
    keptSome: (kept) => `✓ 本组保留 ${kept} 张`,
    keptNone: "本组已全部放弃",
    onlyOne: "本组只有一张",
    reDuel: "重新 PK",
    confirmOne: "确认入选",
    undo: "↶ 撤销 (U)",
    versus: "VS",
    pickLeft: "← 选左边",
    pickRight: "选右边 →",
    keepAll: "全要 (A)",
    keepNone: "全不要 (X)",
    zoom: (level) => `🔍 ${level}x (Z)`,
    leftFile: (name) => `← ${name}`,
    rightFile: (name) => `${name} →`,
    protectedStars: (rating) => "★".repeat(rating) + " 受保护",
    rawPair: "RAW+JPG",
    rawOnly: "RAW",
    score: (score) => `评分 ${score}`,
    pickThis: "选这张",
    hintZoomed: "拖动图片平移，两图同步 · ",
    hintNormal: "点图或 ←/→ 二选一 · ",
    hintRound: (round, rounds) => `↑↓ 切组 · 第 ${round} / ${rounds} 轮`,
  },
  side: {
    backHome: "← 返回首页 · 换文件夹",
    head: (decidedGroups, groups, picked) => `${decidedGroups}/${groups} 组 · 已选 ${picked} 张`,
    reviewButton: (count) => `复核 ${count}`,
    summary: (total, kept) => `初筛：${total} → ${kept} 张进擂台`,
    openFolder: "📂 打开原文件夹",
    recallGroup: "召回组",
    group: (number) => `组 ${number}`,
    row: (name, photos, starred, kept) =>
      `${name} · ${photos} 张${starred ? " ★" : ""}${kept !== null ? ` ✓${kept}` : ""}`,
    finalizeButton: (picked) => `完成 · 归档 ${picked} 张精选`,
  },
  finalize: {
    confirmTitle: "确认归档",
    confirmMessage: (c, unreadable) => [
      `1_淘汰废片 ${c.rejects} 张（机器判定的糊/过曝，可翻查）`,
      `2_备选 ${c.candidates} 张（含近似片，可能有好片，建议扫一眼）`,
      `3_精选 ${c.picks} 张（你选中的）`,
      ...(unreadable > 0 ? [`另有 ${unreadable} 个文件读不出来，留在原处不动`] : []),
      "",
      "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
    ].join("\n"),
    done: (c) => `归档完成：淘汰 ${c.rejects} · 备选 ${c.candidates} · 精选 ${c.picks}`,
    notFiled: (photos, reason) => `；${photos} 张未能归档，留在原处（${reason}）`,
    failed: (error) => `归档失败：${error}`,
  },
  undoFiling: {
    button: "撤销归档",
    confirmMessage: [
      "把上次归档移动的照片和附属文件全部放回原处？",
      "",
      "归档时写下的评分文件会删除，选片决定会恢复；之后改动过或原位置已被占用的文件留在子文件夹里。",
    ].join("\n"),
    done: (restored) => `已撤销归档：${restored} 个文件回到原处`,
    kept: (named, total) =>
      `；留在子文件夹：${named.map((k) => `${k.name}（${k.reason}）`).join("、")}${total > named.length ? ` 等 ${total} 个` : ""}`,
    failed: (error) => `撤销失败：${error}`,
    filedFolder: (photos) => `这个文件夹已经归档：${photos} 张照片在三个子文件夹里。`,
  },
  review: {
    back: "← 返回",
    heading: (count) => `复核被筛掉的照片（${count}）`,
    empty: "没有被筛掉的，或都已召回 🎉",
    culledTag: (score) => `评分截断 ${score}分`,
    recall: "召回",
    recallThis: "召回这张",
    lightboxSeparator: " · ",
    unreadableHeading: (count) => `读不出来的文件（${count}）`,
    unreadableNote: "没能生成预览，归档时留在原处不动",
  },
};
