function showlogs(logFile, outputFile)
%SHOWLOGS Plot the main timings and memory sizes of a Zelmar run.
%   SHOWLOGS() reads LogStatistics.txt in the current directory (the core
%   writes it in its working directory) and plots, image after image, the
%   processing times, the memory sizes, the dictionary size and the
%   accepted loop closures.
%   SHOWLOGS(LOGFILE) reads another log.
%   SHOWLOGS(LOGFILE, OUTPUTFILE) draws off screen and saves the figure;
%   the extension of OUTPUTFILE (.svg, .png, .pdf, .eps) chooses the format.
%
%   Runs in GNU Octave and MATLAB.
  if nargin < 1 || isempty(logFile)
    logFile = 'LogStatistics.txt';
  end
  toFile = nargin >= 2 && ~isempty(outputFile);
  data = importfile(logFile);
  ids = data.ImageId;

  if toFile
    h = figure('visible', 'off');
  else
    h = figure();
  end

  subplot(2, 2, 1);
  plot(ids, data.Timing_Total_ms, ids, data.Timing_Likelihood_computation_ms, ...
       ids, data.Timing_Posterior_computation_ms, ids, data.Timing_Memory_update_ms);
  title('Processing time');
  xlabel('Image');
  ylabel('ms');
  legend('Total', 'Likelihood', 'Posterior', 'Memory update');

  subplot(2, 2, 2);
  plot(ids, data.Memory_Working_memory_size, ids, data.Memory_Short_time_memory_size);
  title('Memory');
  xlabel('Image');
  ylabel('signatures');
  legend('Working memory', 'Short-time memory');

  subplot(2, 2, 3);
  plot(ids, data.Keypoint_Dictionary_size_words);
  title('Dictionary');
  xlabel('Image');
  ylabel('words');

  subplot(2, 2, 4);
  accepted = data.LoopClosureId > 0;
  plot(ids(accepted), data.LoopClosureId(accepted), 'g.');
  title('Loop closures');
  xlabel('Image');
  ylabel('Matched image');

  if toFile
    [~, ~, extension] = fileparts(outputFile);
    formats = struct('svg', '-dsvg', 'png', '-dpng', 'pdf', '-dpdf', 'eps', '-depsc');
    key = lower(strrep(extension, '.', ''));
    if ~isfield(formats, key)
      close(h);
      error('showlogs:format', 'Unsupported figure format "%s".', extension);
    end
    print(h, outputFile, formats.(key));
    close(h);
  end
end
