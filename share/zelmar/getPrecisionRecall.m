function [precision, recall, truePositives, falsePositives, falseNegatives] = getPrecisionRecall(logFile, groundTruthFile)
%GETPRECISIONRECALL Precision and recall of the loop closures of a run.
%   [P, R] = GETPRECISIONRECALL(LOGFILE, GROUNDTRUTHFILE) compares the loop
%   closures accepted in the statistics log LOGFILE (see IMPORTFILE) with the
%   ground truth.
%
%   The ground truth is a text file with one line per image: the image id
%   followed by the ids of the earlier images it revisits (none when the
%   image shows a new place). Lines starting with '%' or '#' are comments.
%   An accepted loop closure is right when its id is among the ids listed
%   for its image. Precision is right closures / accepted closures (1 when
%   nothing was accepted); recall is the share of revisiting images that got
%   a right closure (1 when the ground truth has no revisit).
%
%   Images are matched to the ground truth by their position in the source
%   (the log's Source_image_id column); a loop closure to a place the log
%   does not hold (kept from an earlier session) is not counted.
%
%   [P, R, TP, FP, FN] also return the counts.
%
%   Runs in GNU Octave and MATLAB.
  if nargin < 2
    error('getPrecisionRecall:usage', 'Usage: [precision, recall] = getPrecisionRecall(logFile, groundTruthFile)');
  end
  data = importfile(logFile);
  truth = readGroundTruth(groundTruthFile);

  % The ground truth numbers images by their position in the source; the
  % core numbers places after those its memory already held, so a log of a
  % second run in the same working directory starts at 161. Its
  % Source_image_id column gives the positions.
  places = data.ImageId;
  positions = places;
  if isfield(data, 'Source_image_id')
    given = data.Source_image_id > 0;
    positions(given) = data.Source_image_id(given);
  end

  truePositives = 0;
  falsePositives = 0;
  found = false(size(truth.ids));
  for i = 1:numel(places)
    closure = data.LoopClosureId(i);
    if closure > 0
      j = find(places == closure, 1, 'last');
      if isempty(j)
        % A place of a session the log does not hold: it cannot be judged.
        continue;
      end
      closure = positions(j);
      k = find(truth.ids == positions(i), 1);
      if ~isempty(k) && any(truth.revisits{k} == closure)
        truePositives = truePositives + 1;
        found(k) = true;
      else
        falsePositives = falsePositives + 1;
      end
    end
  end
  revisiting = ~cellfun(@isempty, truth.revisits);
  falseNegatives = sum(revisiting & ~found);

  accepted = truePositives + falsePositives;
  if accepted > 0
    precision = truePositives / accepted;
  else
    precision = 1;
  end
  if any(revisiting)
    recall = sum(found & revisiting) / sum(revisiting);
  else
    recall = 1;
  end
end

function truth = readGroundTruth(fileName)
  fid = fopen(fileName, 'r');
  if fid < 0
    error('getPrecisionRecall:open', 'Cannot open the ground truth "%s".', fileName);
  end
  truth.ids = [];
  truth.revisits = {};
  line = fgetl(fid);
  number = 1;
  while ischar(line)
    text = strtrim(line);
    if ~isempty(text) && text(1) ~= '%' && text(1) ~= '#'
      values = sscanf(text, '%f')';
      if isempty(values) || numel(values) ~= numel(strsplit(text))
        fclose(fid);
        error('getPrecisionRecall:format', 'Line %d of "%s" is not a list of image ids.', number, fileName);
      end
      truth.ids(end + 1) = values(1);
      truth.revisits{end + 1} = values(2:end);
    end
    line = fgetl(fid);
    number = number + 1;
  end
  fclose(fid);
end
